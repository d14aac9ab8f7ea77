/*
 * Checks the Blowfish class at two levels. At the block level, encryptSlice, decryptSlice and the
 * in-place 32-bit half-block methods are run against fixed vectors. At the chained level, encrypt
 * and decrypt are checked for padding, for the chaining state that one object carries from call to
 * call, and for refusing input that cannot be cipher text. A fresh Blowfish object is built
 * wherever a chain must start from the zero value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "lutfiles/Blowfish.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two hex digits at a time, so a trailing odd digit is dropped: "abc" gives the single byte
// 0xab. A pair that starts with no hex digit makes std::stoul throw.
Bytes from_hex(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Copies the characters as raw bytes, with no terminating zero.
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A 32-byte key made of one 16-byte key twice: the key bytes are used cyclically, so it is the
// same cipher as the 16-byte key, which lets other Blowfish implementations check the vectors.
const Bytes key32 = from_hex("000102030405060708090a0b0c0d0e0f000102030405060708090a0b0c0d0e0f");

TEST(Blowfish, PublishedBlockVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
      {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
      {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
      {"1111111111111111", "0123456789abcdef", "7d0cc630afda1ec7"},
      {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
      {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
      {"0131d9619dc1376e", "5cd54ca83def57da", "b1b8cc0b250f09a0"},
      {"07a1133e4a0b2686", "0248d43806f67172", "1730e5778bea1da4"},
  };
  for (const auto& c : cases) {
    // Each case builds its own cipher from its 8-byte key. Slice results are compared in both
    // directions.
    const Blowfish cipher(from_hex(c.key));
    EXPECT_EQ(cipher.encryptSlice(from_hex(c.plain)), from_hex(c.cipher)) << c.key;
    EXPECT_EQ(cipher.decryptSlice(from_hex(c.cipher)), from_hex(c.plain)) << c.key;

    const Bytes plain = from_hex(c.plain);
    // Packs the block big-endian into two halves, with the first byte highest. The cast on byte 0
    // makes the expression unsigned 32-bit before that byte is shifted by 24.
    std::uint32_t left = static_cast<std::uint32_t>(plain[0]) << 24 | plain[1] << 16 | plain[2] << 8 | plain[3];
    std::uint32_t right = static_cast<std::uint32_t>(plain[4]) << 24 | plain[5] << 16 | plain[6] << 8 | plain[7];
    // The half-block methods change left and right in place and work on a const cipher.
    // Enciphering and then deciphering must restore the input, which is checked at its highest and
    // lowest byte.
    cipher.encryptBlowfishBlock(left, right);
    cipher.decryptBlowfishBlock(left, right);
    EXPECT_EQ(left >> 24, plain[0]);
    EXPECT_EQ(right & 0xff, plain[7]);
  }
}

TEST(Blowfish, PublishedVariableKeyLengthVectors) {
  // The first n bytes of one key, each enciphering the same block.
  const Bytes full_key = from_hex("f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677");
  const Bytes plain = from_hex("fedcba9876543210");
  const char* expected[] = {"f9ad597c49db005e", "e91d21c1d961a6d6", "e9c2b70a1bc65cf3", "be1e639408640f05",
                            "b39e44481bdb1e6e", "9457aa83b1928c0d", "8bb77032f960629d", "e87a244e2cc85e82",
                            "15750e7a4f4ec577", "122ba70b3ab64ae0", "3a833c9affc537f6", "9409da87a90f6bf2",
                            "884f80625060b8b4", "1f85031c19e11968", "79d9373a714ca34f", "93142887ee3be15c",
                            "03429e838ce2d14b", "a4299e27469ff67b", "afd5aed1c1bc96a8", "10851c0e3858da9f",
                            "e6f51ed79b9db21f", "64a6e14afd36b46f", "80c7d7d45a5479ad", "05044b62fa52d080"};
  // Uses every prefix length from 1 to 24 bytes, so expected[length - 1] holds the output for the
  // first length bytes of full_key.
  for (std::size_t length = 1; length <= full_key.size(); ++length) {
    const Blowfish cipher(Bytes(full_key.begin(), full_key.begin() + static_cast<std::ptrdiff_t>(length)));
    EXPECT_EQ(cipher.encryptSlice(plain), from_hex(expected[length - 1])) << "key length " << length;
  }
}

TEST(Blowfish, KeyBytesAreUsedCyclicallyUpTo72) {
  const Bytes block = bytes_of("8 bytes!");
  // A one-byte key spread cyclically over the schedule fills it exactly as four copies of that
  // byte do, so both ciphers agree.
  EXPECT_EQ(Blowfish({0x5a}).encryptSlice(block), Blowfish({0x5a, 0x5a, 0x5a, 0x5a}).encryptSlice(block));
  Bytes long_key(73);
  // Byte i is i * 7 + 1 cut to 8 bits. For example, byte 40 is 281 mod 256 = 25.
  for (std::size_t i = 0; i < long_key.size(); ++i) long_key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const Bytes first_72(long_key.begin(), long_key.begin() + 72);
  EXPECT_EQ(Blowfish(long_key).encryptSlice(block), Blowfish(first_72).encryptSlice(block));
  const Bytes first_71(long_key.begin(), long_key.begin() + 71);
  // The 72nd byte still counts, while the 73rd byte in the previous check changes nothing.
  EXPECT_NE(Blowfish(first_71).encryptSlice(block), Blowfish(first_72).encryptSlice(block));

  EXPECT_THROW(Blowfish(Bytes{}), std::invalid_argument);
  // A 7-byte slice is not a whole 8-byte block and is refused with an exception, as an empty key
  // is.
  EXPECT_THROW(Blowfish(key32).encryptSlice(Bytes(7)), std::invalid_argument);
}

// CBC with a zero initial chaining value and PKCS#7 padding is the standard mode, so other
// implementations give the same cipher texts (these come from OpenSSL's bf-cbc).
TEST(Blowfish, ChainedModeMatchesTheStandardMode) {
  struct Case {
    std::string plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"", "95fcb249bf3d4145"},
      {"12345678", "0e8e8963a0696e737bb434795a3f0115"},
      {"The quick brown fox jumps over the lazy dog",
       "acf3f188c68cd2d49d7279728b278baff5cc4f1277db3dffdb268c3232e259d9e8c65a7d71f6de80045b51a6d29790b7"},
  };
  for (const auto& c : cases) {
    // A new cipher per case, so each cipher text starts from the zero chaining value.
    Blowfish cipher(key32);
    // out starts non-empty, so the check also shows that encrypt replaces its output rather than
    // appending to it. The same goes for back and decrypt.
    Bytes out = {1, 2, 3};
    cipher.encrypt(bytes_of(c.plain), out);
    EXPECT_EQ(out, from_hex(c.cipher)) << '"' << c.plain << '"';
    Bytes back = {4};
    EXPECT_TRUE(Blowfish(key32).decrypt(out, back));
    EXPECT_EQ(back, bytes_of(c.plain));
  }
}

TEST(Blowfish, PaddingAddsOneToEightBytes) {
  for (std::size_t length = 0; length <= 40; ++length) {
    Bytes plain(length);
    for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<std::uint8_t>(i * 31 + length);
    Bytes enciphered;
    Blowfish(key32).encrypt(plain, enciphered);
    // Padding always brings the length to the next multiple of 8 above it. Length 15 gives (1 + 1)
    // * 8 = 16, and length 16 gives (2 + 1) * 8 = 24.
    EXPECT_EQ(enciphered.size(), (length / 8 + 1) * 8) << "length " << length;
    Bytes deciphered;
    EXPECT_TRUE(Blowfish(key32).decrypt(enciphered, deciphered));
    EXPECT_EQ(deciphered, plain) << "length " << length;
  }
  // An empty input gives the encipherment of one block of eight bytes of value 8.
  Bytes empty_enciphered;
  Blowfish(key32).encrypt({}, empty_enciphered);
  // Also shows that encryptSlice of one block equals the first chained block from the zero value,
  // since XOR with zero leaves the block unchanged.
  EXPECT_EQ(empty_enciphered, Blowfish(key32).encryptSlice(Bytes(8, 8)));
}

TEST(Blowfish, ChainsRunOnAcrossCalls) {
  const Bytes first = bytes_of("the first payload of a container");
  const Bytes second = bytes_of("and the second one, which continues the chain");

  Blowfish writer(key32);
  Bytes first_enciphered;
  Bytes second_enciphered;
  // The second call chains on from the last cipher block of the first call rather than from zero.
  writer.encrypt(first, first_enciphered);
  writer.encrypt(second, second_enciphered);

  // The same input enciphers differently on one object, the same on fresh objects.
  Bytes again;
  writer.encrypt(first, again);
  // A third call on writer continues the chain further, so the same input comes out different.
  EXPECT_NE(again, first_enciphered);
  Blowfish(key32).encrypt(first, again);
  EXPECT_EQ(again, first_enciphered);

  // One object deciphers both in order.
  Blowfish reader(key32);
  Bytes out;
  EXPECT_TRUE(reader.decrypt(first_enciphered, out));
  EXPECT_EQ(out, first);
  EXPECT_TRUE(reader.decrypt(second_enciphered, out));
  EXPECT_EQ(out, second);

  // A fresh object gets only the first block of the second wrong.
  EXPECT_TRUE(Blowfish(key32).decrypt(second_enciphered, out));
  ASSERT_EQ(out.size(), second.size());
  EXPECT_NE(Bytes(out.begin(), out.begin() + 8), Bytes(second.begin(), second.begin() + 8));
  EXPECT_EQ(Bytes(out.begin() + 8, out.end()), Bytes(second.begin() + 8, second.end()));
}

TEST(Blowfish, DecryptRejectsWhatIsNoCipherText) {
  // One block whose plain text ends in the given byte: a padding count of that value.
  const auto block_ending_in = [](std::uint8_t last) {
    Bytes plain = bytes_of("sevenb_");
    plain.push_back(last);
    return Blowfish(key32).encryptSlice(plain);  // one block in chained mode from the zero value
  };
  Bytes whole;
  Blowfish(key32).encrypt(bytes_of("a LUT of twenty bytes"), whole);

  struct Case {
    const char* what;
    Bytes in;
  };
  const Case cases[] = {
      {"empty", {}},
      {"padding count 0", block_ending_in(0)},
      {"padding count 9", block_ending_in(9)},
      {"padding count 200", block_ending_in(200)},
      {"a partial final block", Bytes(whole.begin(), whole.end() - 3)},
      {"a single partial block", Bytes(whole.begin(), whole.begin() + 5)},
  };
  for (const auto& c : cases) {
    // out starts non-empty to show that a refused input leaves the output empty.
    Bytes out = {1, 2, 3};
    EXPECT_FALSE(Blowfish(key32).decrypt(c.in, out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }

  Bytes out;
  // A count of 8 strips the whole block, leaving nothing. The call succeeds although the seven
  // bytes before the count are not 8, so those bytes are not compared with the count.
  EXPECT_TRUE(Blowfish(key32).decrypt(block_ending_in(8), out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(Blowfish(key32).decrypt(block_ending_in(1), out));
  EXPECT_EQ(out, bytes_of("sevenb_"));
}

}  // namespace
}  // namespace morvalen
