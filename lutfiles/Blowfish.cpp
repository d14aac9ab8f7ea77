/*
 * Runs the cipher over byte vectors. expandKey folds the key into fresh copies of the published
 * tables; the block functions run sixteen Feistel rounds on two 32-bit halves; and encrypt and
 * decrypt wrap them in CBC mode with PKCS#7 padding. Blocks are read and written as big-endian
 * words. encrypt and decrypt each carry their own chain from one call to the next, and the slice
 * functions touch neither chain.
 */
#include "lutfiles/Blowfish.h"

#include <algorithm>
#include <stdexcept>

namespace morvalen {

namespace {

std::uint32_t load_big_endian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void store_big_endian(std::uint32_t word, std::uint8_t* p) {
  p[0] = static_cast<std::uint8_t>(word >> 24);
  p[1] = static_cast<std::uint8_t>(word >> 16);
  p[2] = static_cast<std::uint8_t>(word >> 8);
  p[3] = static_cast<std::uint8_t>(word);
}

}  // namespace

Blowfish::Blowfish(const Bytes& key) : key_(key), p_(origP_), s_(origS_) { expandKey(key); }

void Blowfish::expandKey(const Bytes& key) {
  if (key.empty()) throw std::invalid_argument("Blowfish needs a key of at least one byte");
  // The published tables are restored first, so calling expandKey again starts from them rather
  // than from the previous schedule.
  p_ = origP_;
  s_ = origS_;
  std::size_t position = 0;
  for (auto& word : p_) {
    std::uint32_t data = 0;
    for (int i = 0; i < 4; ++i) {
      // The 18 P words take 72 key bytes, read cyclically: a 3-byte key k0 k1 k2 gives word 0 the
      // bytes k0 k1 k2 k0 and word 1 the bytes k1 k2 k0 k1.
      data = data << 8 | key[position];
      position = position + 1 == key.size() ? 0 : position + 1;
    }
    word ^= data;
  }
  // Starting from the zero block, each encryption's output replaces the next pair of words, first
  // in P and then in every S-box. left and right carry over from one step to the next, and each
  // step already uses the words replaced before it.
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  for (std::size_t i = 0; i < p_.size(); i += 2) {
    encryptBlowfishBlock(left, right);
    p_[i] = left;
    p_[i + 1] = right;
  }
  for (auto& box : s_) {
    for (std::size_t i = 0; i < box.size(); i += 2) {
      encryptBlowfishBlock(left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

std::uint32_t Blowfish::round_function(std::uint32_t x) const {
  // Splits x into four bytes, high byte first, each picking a word from its own S-box; the
  // additions wrap modulo 2^32.
  return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xff]) ^ s_[2][(x >> 8) & 0xff]) + s_[3][x & 0xff];
}

void Blowfish::encryptBlowfishBlock(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left;
  std::uint32_t r = right;
  for (unsigned i = 0; i < rounds; i += 2) {
    l ^= p_[i];
    r ^= round_function(l);
    r ^= p_[i + 1];
    l ^= round_function(r);
  }
  // The loop's two rounds per pass use p_[0] to p_[15]; the halves then leave swapped, XORed with
  // p_[17] and p_[16].
  left = r ^ p_[17];
  right = l ^ p_[16];
}

void Blowfish::decryptBlowfishBlock(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left;
  std::uint32_t r = right;
  // Runs the rounds with P in reverse: i takes 17, 15, ..., 3, using p_[17] down to p_[2], and
  // p_[0] and p_[1] finish. This undoes encryptBlowfishBlock.
  for (unsigned i = rounds + 1; i > 1; i -= 2) {
    l ^= p_[i];
    r ^= round_function(l);
    r ^= p_[i - 1];
    l ^= round_function(r);
  }
  left = r ^ p_[0];
  right = l ^ p_[1];
}

void Blowfish::encrypt(const Bytes& in, Bytes& out) {
  const std::size_t whole = in.size() / block_size * block_size;
  // padding is always 1 to 8, never 0. For example, 13 input bytes give whole 8, padding 3 and 16
  // output bytes ending in three 3s, while 16 input bytes gain a full block of 8s.
  const std::size_t padding = block_size - (in.size() - whole);
  out.assign(whole + block_size, 0);
  std::copy(in.begin(), in.end(), out.begin());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(in.size()), out.end(), static_cast<std::uint8_t>(padding));

  for (std::size_t offset = 0; offset < out.size(); offset += block_size) {
    std::uint8_t* block = out.data() + offset;
    // Each plaintext block is XORed with the previous cipher block (the zero block at first)
    // before the block function, and the resulting cipher block becomes the next chain value.
    std::uint32_t left = load_big_endian(block) ^ encipher_chain_.left;
    std::uint32_t right = load_big_endian(block + 4) ^ encipher_chain_.right;
    encryptBlowfishBlock(left, right);
    store_big_endian(left, block);
    store_big_endian(right, block + 4);
    encipher_chain_ = {left, right};
  }
}

bool Blowfish::decrypt(const Bytes& in, Bytes& out) {
  out.clear();
  // This rejects the input before any block is read, so decipher_chain_ is left as it was.
  if (in.empty() || in.size() % block_size != 0) return false;
  out.resize(in.size());

  for (std::size_t offset = 0; offset < in.size(); offset += block_size) {
    const Chain cipher{load_big_endian(in.data() + offset), load_big_endian(in.data() + offset + 4)};
    std::uint32_t left = cipher.left;
    std::uint32_t right = cipher.right;
    decryptBlowfishBlock(left, right);
    // Each deciphered block is XORed with the previous cipher block, and the chain then takes the
    // cipher block just read.
    store_big_endian(left ^ decipher_chain_.left, out.data() + offset);
    store_big_endian(right ^ decipher_chain_.right, out.data() + offset + 4);
    decipher_chain_ = cipher;
  }

  // Only the last byte is checked, against 1 to 8. By this point decipher_chain_ has already moved
  // to the last block read, even when false is returned.
  const std::size_t padding = out.back();
  if (padding < 1 || padding > block_size) {
    out.clear();
    return false;
  }
  out.resize(out.size() - padding);
  return true;
}

Blowfish::Bytes Blowfish::encryptSlice(const Bytes& block) const {
  if (block.size() < block_size) throw std::invalid_argument("a Blowfish slice holds 8 bytes");
  // No chaining and no padding: only the first 8 bytes are used, and neither chain changes.
  std::uint32_t left = load_big_endian(block.data());
  std::uint32_t right = load_big_endian(block.data() + 4);
  encryptBlowfishBlock(left, right);
  Bytes result(block_size);
  store_big_endian(left, result.data());
  store_big_endian(right, result.data() + 4);
  return result;
}

Blowfish::Bytes Blowfish::decryptSlice(const Bytes& block) const {
  if (block.size() < block_size) throw std::invalid_argument("a Blowfish slice holds 8 bytes");
  std::uint32_t left = load_big_endian(block.data());
  std::uint32_t right = load_big_endian(block.data() + 4);
  decryptBlowfishBlock(left, right);
  Bytes result(block_size);
  store_big_endian(left, result.data());
  store_big_endian(right, result.data() + 4);
  return result;
}

}  // namespace morvalen
