#include "host/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "common/FileUtils.h"
#include "host/FileIdentity.h"
#include "host/RenameWithoutReplacing.h"

namespace morvalen::host {

namespace {

constexpr const char* random_suffix = ".XXXXXX";
constexpr std::size_t random_suffix_size = 7;

// The new files not yet renamed over their targets. The signal thread takes the lock and never
// gives it back: no file is made or renamed after it has removed them.
std::mutex temporaries_mutex;
std::set<std::string>& temporaries() {
  static std::set<std::string> files;
  return files;
}

// The process's umask, read from its status where the system shows it; otherwise by setting it,
// which is put back at once (a file another thread makes in between would get the wrong mode,
// so this is done once).
mode_t read_umask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The permissions a file created with mode 0666 gets: those the umask leaves.
mode_t created_file_mode() {
  static const mode_t mode = 0666 & ~read_umask();
  return mode;
}

// The template of the new file's name: the target's name and the random part, within the
// folder's limit on the length of a name.
std::string temporary_template(const std::string& path) {
  const PathParts parts = split_path(path);
  const long limit = ::pathconf(parts.folder.c_str(), _PC_NAME_MAX);
  const std::size_t name_limit = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
  std::string name = parts.name;
  if (name.size() + random_suffix_size > name_limit && name_limit > random_suffix_size) {
    name.resize(name_limit - random_suffix_size);
  }
  const std::size_t folder_size = path.size() - parts.name.size();
  return path.substr(0, folder_size) + name + random_suffix;
}

Error write_failure(const std::string& path, int error) {
  return {CommonError::not_accessible,
          error_string("File %s could not be written: %s", path.c_str(), std::strerror(error))};
}

}  // namespace

Error write_output_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool replace) {
  std::string temporary = temporary_template(path);
  int fd = -1;
  {
    std::lock_guard lock(temporaries_mutex);
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return write_failure(path, errno);
    temporaries().insert(temporary);
  }
  int failure = 0;
  if (!file::write_all(fd, bytes.data(), bytes.size()) || ::fchmod(fd, created_file_mode()) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  std::lock_guard lock(temporaries_mutex);
  if (failure == 0) {
    failure = replace ? (::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno)
                      : rename_without_replacing(temporary, path);
  }
  if (failure != 0) ::unlink(temporary.c_str());
  temporaries().erase(temporary);
  if (failure == EEXIST && !replace) {
    return {CommonError::not_accessible,
            error_string("File %s could not be written: a file of that name was made while the frames rendered; "
                         "add -y to overwrite it",
                         path.c_str())};
  }
  if (failure == EFBIG) {
    return {CommonError::not_accessible,
            error_string("File %s could not be written: its %zu bytes are more than the file-size limit (ulimit -f) "
                         "or the file system allows",
                         path.c_str(), bytes.size())};
  }
  return failure == 0 ? Error{} : write_failure(path, failure);
}

void fail_writes_beyond_file_size_limit() { ::signal(SIGXFSZ, SIG_IGN); }

void remove_temporaries_on_signals() {
  sigset_t signals;
  ::sigemptyset(&signals);
  ::sigaddset(&signals, SIGINT);
  ::sigaddset(&signals, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  const auto take_signal = [signals] {
    int signal = 0;
    while (::sigwait(&signals, &signal) != 0) {
    }
    temporaries_mutex.lock();
    for (const std::string& file : temporaries()) ::unlink(file.c_str());
    ::signal(signal, SIG_DFL);
    sigset_t taken;
    ::sigemptyset(&taken);
    ::sigaddset(&taken, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
  };
  try {
    std::thread(take_signal).detach();
  } catch (...) {
    // Without the thread, the signals end the process as they did.
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    throw;
  }
}

}  // namespace morvalen::host
