#pragma once

#include <sys/types.h>

#include <cstddef>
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
// write() of all `size` bytes to the descriptor, resuming after partial writes and interruptions;
// false with errno set when a write fails.
bool write_all(int fd, const void* data, std::size_t size);
// How replace_file ended: `error` is 0 on success, else the errno of the step that failed;
// `made` says whether the new file could be created at all.
struct Replacement {
  int error = 0;
  bool made = false;
};
// Replaces the file at `path` by `size` bytes without ever writing through what is there: they
// go to a new file of a fresh name beside it (made by mkstemp: created exclusively, following
// no link, mode 0600), which is given `mode`, flushed to disk when `flush` is set, closed and
// renamed over `path`. A failure at any step removes the new file, so `path` keeps either its
// previous content or the new one whole.
Replacement replace_file(const std::string& path, const void* data, std::size_t size, mode_t mode, bool flush);
// Copies the whole file; false when nothing was copied, or when both paths name the same file.
bool copy_file(const std::string& from, const std::string& to);
// The characters after the last "/"; the whole string when there is none.
std::string last_component(const std::string& path);
// The characters before the last "." anywhere in the string; a copy when there is none.
std::string deleting_extension(const std::string& path);

}  // namespace morvalen::file
