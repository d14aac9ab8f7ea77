#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace morvalen::test {

// A child process started from an argument list with the test's environment; the destructor
// waits for it.
class ChildProcess {
public:
  explicit ChildProcess(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
    std::vector<char*> argv;
    for (std::string& argument : arguments_) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("could not start " + arguments_[0]);
    }
  }
  ~ChildProcess() { wait(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The raw wait status of the child.
  int wait() {
    if (pid_ > 0) {
      while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    return status_;
  }

private:
  std::vector<std::string> arguments_;
  pid_t pid_ = -1;
  int status_ = 0;
};

}  // namespace morvalen::test
