#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/Expected.h"

// The preference file of the user library: one MessagePack-encoded JSON value, guarded in the
// process by mutex() and between processes by an exclusive advisory lock on the file itself.
namespace morvalen::platform::posix {

// The process-wide mutex of the preference file. Taken before the file lock, released after it.
std::mutex& mutex();

// Holds a file descriptor; on destruction unlocks it and closes it when it is not negative.
class file_guard {
public:
  explicit file_guard(int fd = -1, bool created = false) noexcept : fd_(fd), created_(created) {}
  ~file_guard();
  file_guard(file_guard&& other) noexcept;
  file_guard& operator=(file_guard&& other) noexcept;
  file_guard(const file_guard&) = delete;
  file_guard& operator=(const file_guard&) = delete;

  int get() const { return fd_; }
  // True when lock_file created the (empty) file to have something to lock.
  bool created() const { return created_; }

private:
  void release() noexcept;

  int fd_;
  bool created_;
};

// Opens `path` read-only without blocking and waits for an exclusive advisory lock on it. When
// another process replaced the file while this one waited, the new file is opened and locked
// instead, so the lock always covers the file that the path names. A missing file is not locked
// (the guard holds -1), unless `create` is set: then an empty file, which reads as null, is
// created to carry the lock. Fails with 502 when that file cannot be created and 505 when the
// lock cannot be taken.
expected<file_guard> lock_file(const std::string& path, bool create);

// Makes sure `folder` is readable. A missing folder is created with mode 0700, one level only:
// its parent, the user's data folder, and the folders above it are never created. With
// `read_only` set, or when that fails, the result is Error 505 "dir ... could not be created".
Error ensure_folder(const std::string& folder, bool read_only);

// Reads the preference file at `path` in `folder` (created first as ensure_folder says). A file
// that is missing, unreadable or empty gives the null value; any other content must be exactly
// one MessagePack value nested at most profile::msgpack_max_depth deep, or the parser's exception
// (std::runtime_error for the depth) reaches the caller.
expected<nlohmann::json> read_pref(const std::string& path, const std::string& folder, bool read_only);

// Replaces the file at `path` by `bytes`: they are written to a new file in the same folder,
// flushed to disk and renamed over `path`, so that a failure or a crash at any point leaves
// either the previous file or the new one whole. Keeps the previous file's permissions (a new
// file is private to the user). A failure to create, write, flush, close or rename is Error 502.
Error write_pref(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace morvalen::platform::posix
