#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

// Reading a whole file that comes from outside without trusting its size or its kind: a path
// that names a pipe, a device or a folder is refused before anything is read (a pipe never
// blocks the open), and no more than the limit plus one byte is ever read.
namespace morvalen::file {

enum class ReadRefusal {
  missing,      // no such file
  unreadable,   // it cannot be opened or read (permissions, I/O error)
  directory,    // a folder
  not_regular,  // a pipe, socket or device
  too_large,    // more than the limit
};

struct ReadFailure {
  ReadRefusal refusal;
  int error = 0;  // the errno of the step that failed, where there is one
};

// The size of the regular file at `path`, read from its metadata without opening it for data.
std::expected<std::uint64_t, ReadFailure> regular_file_size(const std::string& path);

// The whole content of the regular file at `path`, at most `limit` bytes.
std::expected<std::vector<std::uint8_t>, ReadFailure> read_bounded(const std::string& path, std::size_t limit);

}  // namespace morvalen::file
