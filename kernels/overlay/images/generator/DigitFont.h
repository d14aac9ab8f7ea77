#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace morvalen::legendgen {

// A 5 × 7 pixel font of the ten digits: each glyph is seven rows from the top, each row five
// bits with the leftmost pixel in bit 4.
inline constexpr int glyph_width = 5;
inline constexpr int glyph_height = 7;
using Glyph = std::array<std::uint8_t, glyph_height>;

// The glyph of a digit character; none for any other character.
constexpr std::optional<Glyph> digit_glyph(char c) {
  constexpr std::array<Glyph, 10> digits = {{
      {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110},  // 0
      {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110},  // 1
      {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111},  // 2
      {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110},  // 3
      {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010},  // 4
      {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110},  // 5
      {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110},  // 6
      {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000},  // 7
      {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110},  // 8
      {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100},  // 9
  }};
  if (c < '0' || c > '9') return std::nullopt;
  return digits[static_cast<std::size_t>(c - '0')];
}

}  // namespace morvalen::legendgen
