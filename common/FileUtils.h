#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/Error.h"

namespace morvalen::platform {

// POSIX access() of the path: Error 505 when it fails, else Error 0.
Error access(const std::string& path, int mode);
// Creates the path and every missing parent with permissions 0700.
Error create_directories(const std::string& path);
// The C fopen of the two strings; null on failure.
std::FILE* fopen(const std::string& path, const std::string& mode);

}  // namespace morvalen::platform

namespace morvalen::file {

// 0 on success, -1 on failure. Paths of 256 characters or more always fail.
int mkdir_p(const char* path, std::uint16_t mode);
// Copies the whole file; false when nothing was copied, or when both paths name the same file.
bool copy_file(const std::string& from, const std::string& to);
// The characters after the last "/"; the whole string when there is none.
std::string last_component(const std::string& path);
// The characters before the last "." anywhere in the string; a copy when there is none.
std::string deleting_extension(const std::string& path);

}  // namespace morvalen::file
