#pragma once

// Starting a program as a child process of a host test: its arguments, where its output goes,
// its environment and its limits.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvalen::test {

struct ChildSetup {
  std::string out_path;  // the file that takes its standard output; empty: thrown away
  std::string err_path;  // the same for its standard error
  std::vector<std::pair<std::string, std::string>> environment;  // variables set in it
  std::optional<rlim_t> address_space;                           // the most memory it may map
  bool core_file = true;                                         // false: it leaves no core file when it dies
  std::string folder;                                            // its working folder; empty: this one's
};

// Starts arguments[0] with `arguments` as set up; the child's process id, -1 when it cannot
// fork. A child that cannot be set up exits with 126, one that cannot start the program with 127.
inline pid_t start_child(std::vector<std::string> arguments, const ChildSetup& setup) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child != 0) return child;
  const auto redirect = [](const std::string& path, int target) {
    const int file =
        path.empty() ? ::open("/dev/null", O_WRONLY) : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    return file >= 0 && ::dup2(file, target) >= 0;
  };
  const rlimit no_core{0, 0};
  if (!redirect(setup.out_path, STDOUT_FILENO) || !redirect(setup.err_path, STDERR_FILENO) ||
      (!setup.folder.empty() && ::chdir(setup.folder.c_str()) != 0) ||
      (!setup.core_file && ::setrlimit(RLIMIT_CORE, &no_core) != 0)) {
    ::_exit(126);
  }
  if (setup.address_space) {
    const rlimit limit{*setup.address_space, *setup.address_space};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
  }
  for (const auto& [name, value] : setup.environment) ::setenv(name.c_str(), value.c_str(), 1);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

}  // namespace morvalen::test
