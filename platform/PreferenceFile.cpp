/*
 * Gives the preference code a process-wide mutex, a file_guard that holds an flock on an open
 * descriptor, folder creation, and the reading and writing of MessagePack preference files.
 * lock_file opens the file, creating it if asked, locks it exclusively, and then checks that the
 * locked descriptor still names the file at that path. The UserHolder shown takes mutex() and then
 * lock_file before calling read_pref or write_pref.
 */
#include "platform/PreferenceFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "common/FileUtils.h"
#include "src/profile/MsgPack.h"

namespace morvalen::platform::posix {

using nlohmann::json;

std::mutex& mutex() {
  // A function-local static, constructed once on the first call, even when that call races with
  // another.
  static std::mutex instance;
  return instance;
}

file_guard::~file_guard() { release(); }

// The source is left at -1, so only one guard ever unlocks and closes the descriptor.
file_guard::file_guard(file_guard&& other) noexcept : fd_(other.fd_), created_(other.created_) { other.fd_ = -1; }

file_guard& file_guard::operator=(file_guard&& other) noexcept {
  if (this != &other) {
    release();
    // release() first unlocks and closes whatever this guard held before.
    fd_ = std::exchange(other.fd_, -1);
    created_ = other.created_;
  }
  return *this;
}

void file_guard::release() noexcept {
  // -1 marks an empty guard, so releasing twice does nothing.
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int lock_exclusive(int fd) {
  int result;
  do {
    // flock is retried when a signal interrupts it, and any other failure is returned.
    result = ::flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result;
}

// mkdir of `folder` alone, mode 0700; its parent (the user's data folder) is never made here.
// True when it was made here or exists as a readable folder (another process may have made it
// meanwhile).
bool make_folder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  // A folder that already exists counts as success when it is readable.
  return errno == EEXIST && ::access(folder.c_str(), R_OK) == 0;
}

Error write_failure(const std::string& path, int error) {
  return {CommonError::not_found, error_string("file %s could not be written: %s", path.c_str(), std::strerror(error))};
}

}  // namespace

expected<file_guard> lock_file(const std::string& path, bool create) {
  // A read-only descriptor is enough to hold an flock, and O_CLOEXEC keeps it from being inherited
  // across exec.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  for (;;) {
    bool created = false;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && create && errno == ENOENT) {
      // O_EXCL lets only one opener create the file; created is recorded so that store can unlink
      // an empty file it made.
      fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) continue;  // made by someone else just now
    }
    if (fd < 0) {
      // Without create, any open failure gives an empty guard rather than an error, and read_pref
      // then treats a missing file as null.
      if (!create) return file_guard{};
      return unexpected_error(
          {CommonError::not_found, error_string("file %s could not be opened or found", path.c_str())});
    }
    // The guard is built before locking, so every early return below closes the descriptor.
    file_guard guard(fd, created);
    if (lock_exclusive(fd) != 0) {
      return unexpected_error({CommonError::not_accessible,
                               error_string("file %s could not be locked: %s", path.c_str(), std::strerror(errno))});
    }
    struct stat opened {
    }, named{};
    // When fstat fails, the locked guard is returned without the identity check.
    if (::fstat(fd, &opened) != 0) return guard;
    // A matching device and inode means the locked file is still the one at the path. If not, the
    // guard is destroyed at the end of the loop body, which unlocks and closes it, and the open is
    // tried again.
    if (::stat(path.c_str(), &named) == 0 && same_file(opened, named)) return guard;
    // The file was replaced or removed while this process waited for the lock: start again.
  }
}

Error ensure_folder(const std::string& folder, bool read_only) {
  // An existing readable folder is accepted as it is.
  if (::access(folder.c_str(), R_OK) == 0) return {};
  // In read-only mode the folder is never created, so a missing folder is an error.
  if (!read_only && make_folder(folder)) return {};
  return {CommonError::not_accessible, error_string("dir %s could not be created", folder.c_str())};
}

expected<json> read_pref(const std::string& path, const std::string& folder, bool read_only) {
  if (Error error = ensure_folder(folder, read_only)) return unexpected_error(std::move(error));

  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened reads as null, not as an error.
  if (!file.is_open()) return json();
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    return unexpected_error({CommonError::not_accessible, error_string("file %s could not be read", path.c_str())});
  }
  // An empty file, such as one lock_file has just created, also reads as null.
  if (bytes.empty()) return json();
  // The depth-checked decoder: the library's own recursion would run out of stack on a file of
  // deeply nested arrays.
  return profile::decode_msgpack(bytes.data(), bytes.size());
}

Error write_pref(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  struct stat previous {};
  // Keeps the permission bits of an existing file; a new file gets 0600.
  const mode_t mode = ::stat(path.c_str(), &previous) == 0 ? previous.st_mode & 07777 : 0600;
  const file::Replacement written = file::replace_file(path, bytes.data(), bytes.size(), mode, true);
  if (!written.made) {
    return {CommonError::not_found, error_string("file %s could not be opened or found", path.c_str())};
  }
  // made is false when the file could not be written at all; otherwise a nonzero error carries the
  // errno for the message.
  if (written.error != 0) return write_failure(path, written.error);
  return {};
}

}  // namespace morvalen::platform::posix
