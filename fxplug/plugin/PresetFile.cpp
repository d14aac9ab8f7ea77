/*
 * Writes preset files without overwriting or following anything already at the chosen name.
 * write_preset_file first opens the plain name exclusively and without following links. If that
 * name exists or is a link, mkostemps picks a random suffix instead. The content is then written
 * whole and the file closed. If the write or the close fails, the new file is unlinked and the
 * error carries the path and the system message.
 */
#include "fxplug/plugin/PresetFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace morvalen::fxplug {

namespace {

constexpr std::string_view extension = ".mvpreset";

Error file_error(const std::string& path, int error) {
  return {CommonError::not_accessible,
          error_string("Preset file %s could not be written: %s", path.c_str(), std::strerror(error))};
}

// Creates `path` exclusively, without following a link; the descriptor, or -1 with errno set.
int create_exclusively(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// A new file of a unique name "<stem>_XXXXXX.mvpreset"; its descriptor, or -1 with errno set.
int create_unique(const std::string& stem, std::string& path) {
  std::string name = stem + "_XXXXXX" + std::string(extension);
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // The suffix length tells mkostemps to keep the 9-character extension and replace only the six
  // X's before it, so /f/app_42_XXXXXX.mvpreset becomes something like /f/app_42_k3Pq9z.mvpreset;
  // `path` changes only on success.
  const int fd = ::mkostemps(buffer.data(), static_cast<int>(extension.size()), O_CLOEXEC);
  if (fd >= 0) path.assign(buffer.data());
  return fd;
}

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    // A write interrupted by a signal is retried; a zero-byte write counts as failure so the loop
    // cannot spin.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string preset_file_path(std::string_view folder, std::string_view app_id, std::int64_t unix_time) {
  std::string path(folder);
  path += '/';
  path += app_id;
  path += '_';
  path += std::to_string(unix_time);
  path += extension;
  return path;
}

expected<std::string> write_preset_file(std::string_view folder, std::string_view app_id, std::int64_t unix_time,
                                        std::string_view content) {
  std::string path = preset_file_path(folder, app_id, unix_time);
  int fd = create_exclusively(path);
  // ELOOP is what O_NOFOLLOW reports when the name is a symbolic link; other errors, such as a
  // missing folder, skip the fallback and fail.
  if (fd < 0 && (errno == EEXIST || errno == ELOOP)) {
    fd = create_unique(path.substr(0, path.size() - extension.size()), path);
  }
  if (fd < 0) return unexpected_error(file_error(path, errno));
  const bool written = write_all(fd, content);
  // errno is saved before close can change it; when only the close failed, EIO is reported
  // instead.
  const int write_errno = errno;
  if (::close(fd) != 0 || !written) {
    ::unlink(path.c_str());
    return unexpected_error(file_error(path, written ? EIO : write_errno));
  }
  return path;
}

}  // namespace morvalen::fxplug
