#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace morvalen {

// The Blowfish block cipher (64-bit blocks, 16 rounds, the published P-array and S-boxes) in
// CBC mode with a zero initial chaining value and PKCS#7 padding, over byte vectors.
//
// An object keeps two chains for its whole life: a second encrypt() continues from the last
// cipher block of the first, and a second decrypt() from the last cipher block the first one
// read. The payloads of one film container form one such stream; every cache file starts its
// own with a fresh object.
class Blowfish {
public:
  using Bytes = std::vector<std::uint8_t>;

  // The key's bytes are used cyclically: any length from 1 byte up gives a cipher, and bytes
  // past the 72nd have no effect. An empty key throws std::invalid_argument.
  explicit Blowfish(const Bytes& key);

  // The published key schedule, from the published P-array and S-boxes.
  void expandKey(const Bytes& key);

  // Replaces `out` by the padded input enciphered block by block: one more block than the
  // input holds whole blocks.
  void encrypt(const Bytes& in, Bytes& out);
  // Replaces `out` by the deciphered input without its padding. Returns false, with `out`
  // empty, when the input is not a cipher text of this mode: empty, not a whole number of
  // blocks (a trailing partial block is never read), or ending in a padding count that is not
  // 1 to 8. A wrong key is found that way in most cases, never in all.
  bool decrypt(const Bytes& in, Bytes& out);

  // The first 8 bytes of `block` as two big-endian words through the block function; a shorter
  // block throws std::invalid_argument.
  Bytes encryptSlice(const Bytes& block) const;
  Bytes decryptSlice(const Bytes& block) const;

  void encryptBlowfishBlock(std::uint32_t& left, std::uint32_t& right) const;
  void decryptBlowfishBlock(std::uint32_t& left, std::uint32_t& right) const;

  static constexpr unsigned rounds = 16;
  static constexpr unsigned block_size = 8;

  // The cipher's published initial values: the hexadecimal digits of the fraction of pi.
  static const std::array<std::uint32_t, 18> origP_;
  static const std::array<std::array<std::uint32_t, 256>, 4> origS_;

private:
  // The chaining value: the last cipher block, the zero block before the first.
  struct Chain {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
  };

  std::uint32_t round_function(std::uint32_t x) const;

  Bytes key_;
  std::array<std::uint32_t, 18> p_;
  std::array<std::array<std::uint32_t, 256>, 4> s_;
  Chain encipher_chain_;
  Chain decipher_chain_;
};

}  // namespace morvalen
