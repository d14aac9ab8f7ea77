#include "common/BoundedRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace morvalen::file {

namespace {

std::unexpected<ReadFailure> refused(ReadRefusal refusal, int error = 0) {
  return std::unexpected(ReadFailure{refusal, error});
}

std::unexpected<ReadFailure> open_failure(int error) {
  return refused(error == ENOENT || error == ENOTDIR ? ReadRefusal::missing : ReadRefusal::unreadable, error);
}

std::expected<void, ReadFailure> check_kind(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return refused(ReadRefusal::directory);
  if (!S_ISREG(info.st_mode)) return refused(ReadRefusal::not_regular);
  return {};
}

}  // namespace

std::expected<std::uint64_t, ReadFailure> regular_file_size(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return open_failure(errno);
  if (auto kind = check_kind(info); !kind) return std::unexpected(kind.error());
  return static_cast<std::uint64_t>(info.st_size);
}

std::expected<std::vector<std::uint8_t>, ReadFailure> read_bounded(const std::string& path, std::size_t limit) {
  // Non-blocking, so that opening a pipe with no writer returns at once; the kind is checked on
  // the descriptor, so a file swapped after a look at its path cannot slip through.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return open_failure(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return refused(ReadRefusal::unreadable, errno);
  if (auto kind = check_kind(info); !kind) return std::unexpected(kind.error());
  if (static_cast<std::uint64_t>(info.st_size) > limit) return refused(ReadRefusal::too_large);

  // The size can change while it is read: read up to one byte past the limit to see that.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled > limit) return refused(ReadRefusal::too_large);
      bytes.resize(std::min(limit + 1, std::max(filled * 2, filled + 65536)));
    }
    const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return refused(ReadRefusal::unreadable, errno);
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  if (filled > limit) return refused(ReadRefusal::too_large);
  bytes.resize(filled);
  return bytes;
}

}  // namespace morvalen::file
