/*
 * Wraps POSIX file calls for the rest of the program. The platform functions turn access checks
 * and directory creation into Error values, and the file functions do the byte-level work. mkdir_p
 * walks a bounded copy of the path and creates each prefix in turn. replace_file sends its bytes
 * through write_all into a temporary file beside the target and renames that file over it.
 * copy_file streams one file into another.
 */
#include "common/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace morvalen::platform {

Error access(const std::string& path, int mode) {
  if (::access(path.c_str(), mode) != 0) {
    return {CommonError::not_accessible,
            error_string("File %s could not be found or has no certain permissions", path.c_str())};
  }
  return {};
}

Error create_directories(const std::string& path) {
  // mkdir_p also fails for paths of 256 characters or more, and that is reported with the same
  // error.
  if (file::mkdir_p(path.c_str(), 0700) != 0) {
    return {CommonError::not_accessible,
            error_string("Directory %s could not be found or user has no certain permissions", path.c_str())};
  }
  return {};
}

std::FILE* fopen(const std::string& path, const std::string& mode) { return std::fopen(path.c_str(), mode.c_str()); }

}  // namespace morvalen::platform

namespace morvalen::file {

namespace {

// The path and its terminator must fit in the working buffer, so usable paths stop one character
// short of this.
constexpr std::size_t max_path_length = 256;

// Creates `prefix` when nothing exists there; fails when something that is not a directory does.
bool ensure_directory(const char* prefix, std::uint16_t mode) {
  struct stat info {};
  if (::stat(prefix, &info) != 0) return ::mkdir(prefix, mode) == 0;
  return S_ISDIR(info.st_mode);
}

}  // namespace

int mkdir_p(const char* path, std::uint16_t mode) {
  const std::size_t length = ::strnlen(path, max_path_length);
  // strnlen stops at the bound, so a result equal to it means the path would not fit with its
  // terminator; an empty path fails as well.
  if (length == 0 || length == max_path_length) return -1;

  char buffer[max_path_length];
  std::memcpy(buffer, path, length);
  buffer[length] = '\0';
  // One trailing slash is dropped so the last prefix is not created twice; a length of 1 keeps "/"
  // intact.
  if (length > 1 && buffer[length - 1] == '/') buffer[length - 1] = '\0';

  struct stat info {};
  // An existing directory needs no walk.
  if (::stat(buffer, &info) == 0 && S_ISDIR(info.st_mode)) return 0;

  // Starting past the first character skips an absolute path's leading slash, so no prefix is
  // empty: "/a/b" ensures "/a", then the final call ensures "/a/b".
  for (char* cursor = buffer + 1; *cursor != '\0'; ++cursor) {
    if (*cursor != '/') continue;
    *cursor = '\0';
    const bool made = ensure_directory(buffer, mode);
    *cursor = '/';
    // A prefix that is a non-directory or cannot be made stops the walk, and directories already
    // made are left in place.
    if (!made) return -1;
  }
  return ensure_directory(buffer, mode) ? 0 : -1;
}

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      // An interrupted write is retried with the same bytes, and a partial one advances the
      // pointer by what was written.
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

Replacement replace_file(const std::string& path, const void* data, std::size_t size, mode_t mode, bool flush) {
  std::string temporary = path + ".XXXXXX";
  // mkostemp overwrites the six X's in place, so `temporary` then holds the real name that rename
  // and unlink use.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return {errno, false};
  int failure = 0;
  // The || chain stops at the first failing step, so errno still belongs to that step.
  if (!write_all(fd, data, size) || ::fchmod(fd, mode) != 0 || (flush && ::fsync(fd) != 0)) failure = errno;
  // The descriptor is closed even after a failure; its error is kept only when no earlier one was
  // recorded.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
  if (failure != 0) ::unlink(temporary.c_str());
  return {failure, true};
}

bool copy_file(const std::string& from, const std::string& to) {
  // Opening the target truncates it: a file copied onto itself would lose its content.
  struct stat source_info {
  }, target_info{};
  // The check applies only when both files exist; a missing target lets the copy go ahead.
  if (::stat(from.c_str(), &source_info) == 0 && ::stat(to.c_str(), &target_info) == 0 &&
      source_info.st_dev == target_info.st_dev && source_info.st_ino == target_info.st_ino) {
    return false;
  }
  std::ifstream source(from, std::ios::binary);
  std::ofstream target(to, std::ios::binary | std::ios::trunc);
  target << source.rdbuf();  // sets failbit on the target when nothing was copied
  return !source.fail() && !source.bad() && !target.fail() && !target.bad();
}

std::string last_component(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string deleting_extension(const std::string& path) {
  const auto dot = path.rfind('.');
  // Example: "dir.v2/file" gives "dir", because the dot is searched across the whole path.
  return dot == std::string::npos ? path : path.substr(0, dot);
}

}  // namespace morvalen::file
