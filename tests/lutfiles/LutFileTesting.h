#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/LutContainerWriter.h"

// Small helpers of the container tests.
namespace morvalen::test {

inline Bytes read_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline std::string read_text(const std::string& path) {
  const Bytes bytes = read_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The names of the entries of a folder.
inline std::set<std::string> folder_entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Whether the text holds the fixture key, as it is or as hexadecimal digits.
inline bool mentions_key(const std::string& text) {
  const Bytes key = fixture_lut_key();
  std::string hex;
  for (const auto byte : key) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return text.find(std::string(key.begin(), key.end())) != std::string::npos || text.find(hex) != std::string::npos ||
         text.find("fixture-key") != std::string::npos;
}

}  // namespace morvalen::test
