#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvalen {

// The 64-bit hash of a byte string that names profile LUT files and cache files, fills the hash
// columns of the profile databases and keys the damage kinds. The value is stored and shared
// with other programs, so it is fixed to the bit on every platform: the CityHash64 construction
// (as LLVM's libc++ hashes strings for 64-bit sizes), never the platform's own string hash.
// Written as a file name or stored text, the value is its unsigned decimal text.
std::uint64_t string_hash(const char* bytes, std::size_t length);

inline std::uint64_t string_hash(std::string_view text) { return string_hash(text.data(), text.size()); }

}  // namespace morvalen
