/*
 * Hashes a byte string to 64 bits by its length. string_hash picks one of four routines, for 0 to
 * 16, 17 to 32, 33 to 64 and more bytes. Each routine reads little-endian words with load64 and
 * load32 and folds them with rotations, multiplications by fixed constants, shift_mix and hash16.
 * Words are read from both ends of the input, so the tail's bytes always reach the result. The
 * routine for more than 64 bytes carries seven words of state from one 64-byte block to the next.
 */
#include "common/StringHash.h"

#include <bit>
#include <cstring>
#include <tuple>
#include <utility>

namespace morvalen {

namespace {

constexpr std::uint64_t k0 = 0xc3a5c85c97cb3127ULL;
constexpr std::uint64_t k1 = 0xb492b66fbe98f273ULL;
constexpr std::uint64_t k2 = 0x9ae16a3b2f90404fULL;
constexpr std::uint64_t k3 = 0xc949d7c7509e6557ULL;
constexpr std::uint64_t kMul = 0x9ddfea08eb382d69ULL;

// memcpy copies bytes in host order, so a big-endian host would read other words and give other
// hashes; the build stops instead.
static_assert(std::endian::native == std::endian::little, "word reads assume a little-endian host");

std::uint64_t load64(const char* p) {
  std::uint64_t word;
  // Copying rather than casting the pointer lets p have any alignment.
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::uint32_t load32(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Through unsigned char, bytes above 0x7F count as 128 to 255 rather than sign-extended negative
// values.
std::uint64_t byte_at(const char* p, std::size_t i) { return static_cast<unsigned char>(p[i]); }

std::uint64_t rotr(std::uint64_t v, int r) { return std::rotr(v, r); }

std::uint64_t shift_mix(std::uint64_t v) { return v ^ (v >> 47); }

std::uint64_t hash16(std::uint64_t u, std::uint64_t v) {
  std::uint64_t a = shift_mix((u ^ v) * kMul);
  std::uint64_t b = shift_mix((v ^ a) * kMul);
  return b * kMul;
}

// Mixes the 32 bytes at p into the seeds a and b.
std::pair<std::uint64_t, std::uint64_t> weak_pair(const char* p, std::uint64_t a, std::uint64_t b) {
  const std::uint64_t w = load64(p);
  const std::uint64_t x = load64(p + 8);
  const std::uint64_t y = load64(p + 16);
  const std::uint64_t z = load64(p + 24);
  a += w;
  b = rotr(b + a + z, 21);
  const std::uint64_t c = a;
  a += x;
  a += y;
  b += rotr(a, 44);
  return {a + z, b + c};
}

std::uint64_t hash_0_to_16(const char* s, std::size_t n) {
  // For 9 to 16 bytes the first and last words overlap when n < 16: n = 12 reads bytes 0 to 7 and
  // 4 to 11, never past the end.
  if (n > 8) {
    const std::uint64_t a = load64(s);
    const std::uint64_t b = load64(s + n - 8);
    return hash16(a, rotr(b + n, static_cast<int>(n))) ^ b;
  }
  if (n >= 4) {
    // The first word is shifted within 32 bits: its top three bits are dropped.
    const std::uint32_t a = load32(s);
    const std::uint64_t u = n + static_cast<std::uint32_t>(a << 3);
    return hash16(u, load32(s + n - 4));
  }
  if (n > 0) {
    // The first, middle and last byte: n = 3 reads bytes 0, 1 and 2, and n = 1 reads byte 0 three
    // times.
    const std::uint64_t y = byte_at(s, 0) + (byte_at(s, n >> 1) << 8);
    const std::uint64_t z = n + (byte_at(s, n - 1) << 2);
    return shift_mix(y * k2 ^ z * k3) * k2;
  }
  // An empty string gives k2 without reading s.
  return k2;
}

std::uint64_t hash_17_to_32(const char* s, std::size_t n) {
  const std::uint64_t a = load64(s) * k1;
  const std::uint64_t b = load64(s + 8);
  // These words cover the tail: for n = 17 they read bytes 1 to 8 and 9 to 16.
  const std::uint64_t c = load64(s + n - 8) * k2;
  const std::uint64_t d = load64(s + n - 16) * k0;
  return hash16(rotr(a - b, 43) + rotr(c, 30) + d, a + rotr(b ^ k3, 20) - c + n);
}

std::uint64_t hash_33_to_64(const char* s, std::size_t n) {
  std::uint64_t z = load64(s + 24);
  std::uint64_t a = load64(s) + (n + load64(s + n - 16)) * k0;
  std::uint64_t b = rotr(a + z, 52);
  std::uint64_t c = rotr(a, 37);
  a += load64(s + 8);
  c += rotr(a, 7);
  a += load64(s + 16);
  const std::uint64_t vf = a + z;
  const std::uint64_t vs = b + rotr(a, 31) + c;

  // The second half repeats the first with words counted back from the end of the string.
  a = load64(s + 16) + load64(s + n - 32);
  z += load64(s + n - 8);  // the sum of both words, not the last word alone
  b = rotr(a + z, 52);
  c = rotr(a, 37);
  a += load64(s + n - 24);
  c += rotr(a, 7);
  a += load64(s + n - 16);
  const std::uint64_t wf = a + z;
  const std::uint64_t ws = b + rotr(a, 31) + c;

  const std::uint64_t r = shift_mix((vf + ws) * k2 + (wf + vs) * k0);
  return shift_mix(r * k0 + vs) * k2;
}

std::uint64_t hash_over_64(const char* s, std::size_t n) {
  // The last 64 bytes seed the state, then every whole 64-byte block before them is mixed in.
  std::uint64_t x = load64(s + n - 40);
  std::uint64_t y = load64(s + n - 16) + load64(s + n - 56);
  std::uint64_t z = hash16(load64(s + n - 48) + n, load64(s + n - 24));
  auto [va, vb] = weak_pair(s + n - 64, n, z);
  auto [wa, wb] = weak_pair(s + n - 32, y + k1, x);
  x = x * k1 + load64(s);

  const char* block = s;
  // (n - 1) rounded down to a multiple of 64 counts the front bytes mixed in. n = 200 gives 192,
  // three blocks. n = 128 gives 64, one block, since bytes 64 to 127 already seeded the state.
  for (std::size_t remaining = (n - 1) & ~std::size_t{63}; remaining != 0; remaining -= 64) {
    x = rotr(x + y + va + load64(block + 8), 37) * k1;
    y = rotr(y + vb + load64(block + 48), 42) * k1;
    x ^= wb;
    y += va + load64(block + 40);
    z = rotr(z + wa, 33) * k1;
    std::tie(va, vb) = weak_pair(block, vb * k1, x + wa);
    std::tie(wa, wb) = weak_pair(block + 32, z + wb, y + load64(block + 16));
    std::swap(x, z);
    block += 64;
  }
  return hash16(hash16(va, wa) + shift_mix(y) * k1 + z, hash16(vb, wb) + x);
}

}  // namespace

std::uint64_t string_hash(const char* bytes, std::size_t length) {
  // The bounds are inclusive, and each routine relies on its minimum length to keep its reads
  // inside the string.
  if (length <= 16) return hash_0_to_16(bytes, length);
  if (length <= 32) return hash_17_to_32(bytes, length);
  if (length <= 64) return hash_33_to_64(bytes, length);
  return hash_over_64(bytes, length);
}

}  // namespace morvalen
