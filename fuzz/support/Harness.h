#pragma once

// What the harnesses share: property checks that stop the run with a message (libFuzzer then
// keeps the input as a crash), splitting one input into several files or into arguments, and
// the profile key of the container harnesses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace morvalen::fuzz {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] inline void fail(std::string_view property, std::string_view detail = {}) {
  std::fprintf(stderr, "\nProperty broken: %.*s\n%.*s\n", static_cast<int>(property.size()), property.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void require(bool holds, std::string_view property, std::string_view detail = {}) {
  if (!holds) fail(property, detail);
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The parts of an input between lines "--8<--" (a line feed ends each separator), at most
// `count` of them: the last part keeps any further separators. Missing parts are empty.
inline std::vector<std::string_view> split_parts(std::string_view input, std::size_t count) {
  static constexpr std::string_view separator = "\n--8<--\n";
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const std::size_t at = input.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + separator.size());
  }
  parts.push_back(input);
  parts.resize(count);
  return parts;
}

// Command-line arguments: NUL bytes split the input, at most 64 arguments.
inline std::vector<std::string_view> split_arguments(std::string_view input) {
  std::vector<std::string_view> arguments;
  while (!input.empty() && arguments.size() < 64) {
    const std::size_t end = input.find('\0');
    arguments.push_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return arguments;
}

inline void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("the harness can write its files", path);
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The key the seed containers are enciphered with (the test fixtures' key): 32 printable bytes.
inline const Bytes& profile_key() {
  static const Bytes key = [] {
    const std::string text = "morvalen-fixture-key-0123456789a";
    return Bytes(text.begin(), text.end());
  }();
  return key;
}

// Whether a text carries the profile key, as it is or as hexadecimal digits.
inline bool mentions_profile_key(std::string_view text) {
  const Bytes& key = profile_key();
  std::string hex;
  for (const std::uint8_t byte : key) {
    static constexpr char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return text.find(std::string_view(reinterpret_cast<const char*>(key.data()), key.size())) != std::string_view::npos ||
         text.find(hex) != std::string_view::npos;
}

}  // namespace morvalen::fuzz
