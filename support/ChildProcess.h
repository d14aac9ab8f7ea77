#pragma once

// Running a program as a child process of a test: its arguments, where its output goes, its
// environment, its user and its limits. Everything the child needs is made before the fork, so
// that the child calls only what is safe after a fork in a process with other threads (open,
// dup2, chdir, setresuid and its kin, setrlimit, execve): no allocation, no change of the
// environment.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/Unprivileged.h"

extern char** environ;

namespace morvalen::test {

// A variable of the child's environment: set to the value, or, without one, removed.
using EnvironmentChange = std::pair<std::string, std::optional<std::string>>;

struct ChildSetup {
  std::string out_path;                        // the file that takes its standard output; empty: thrown away
  std::string err_path;                        // the same for its standard error; equal to out_path: both in one file
  std::vector<EnvironmentChange> environment;  // changes to this process's environment
  std::optional<rlim_t> address_space;         // the most memory it may map
  std::optional<rlim_t> processes;             // the most processes and threads its user may have
  std::optional<rlim_t> file_size;             // the largest file it may write, its standard output and error too
  std::optional<uid_t> user;                   // a child of the superuser runs as this user and group
  bool core_file = true;                       // false: it leaves no core file when it dies
  std::string folder;                          // its working folder; empty: this one's
};

// Starts arguments[0] with `arguments` as set up; the child's process id, -1 when it cannot
// fork. A child that cannot be set up exits with 126, one that cannot start the program with 127.
inline pid_t start_child(std::vector<std::string> arguments, const ChildSetup& setup) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    const bool changed = std::ranges::any_of(setup.environment, [&](const EnvironmentChange& change) {
      return entry.starts_with(change.first) && entry.size() > change.first.size() && entry[change.first.size()] == '=';
    });
    if (!changed) variables.emplace_back(entry);
  }
  for (const auto& [name, value] : setup.environment) {
    if (value) variables.push_back(name + "=" + *value);
  }
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const char* const out_path = setup.out_path.empty() ? "/dev/null" : setup.out_path.c_str();
  const char* const err_path = setup.err_path.empty() ? "/dev/null" : setup.err_path.c_str();
  const bool one_file = !setup.out_path.empty() && setup.out_path == setup.err_path;
  const rlimit no_core{0, 0};
  const rlimit address_space{setup.address_space.value_or(RLIM_INFINITY), setup.address_space.value_or(RLIM_INFINITY)};
  const rlimit processes{setup.processes.value_or(RLIM_INFINITY), setup.processes.value_or(RLIM_INFINITY)};
  const rlimit file_size{setup.file_size.value_or(RLIM_INFINITY), setup.file_size.value_or(RLIM_INFINITY)};
  // Limits on processes bind every user but the superuser.
  const bool change_user = setup.user && ::geteuid() == 0;
  const uid_t user = setup.user.value_or(0);

  const pid_t child = ::fork();
  if (child != 0) return child;
  const auto redirect = [](const char* path, int target) {
    const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    return file >= 0 && ::dup2(file, target) >= 0;
  };
  if (!redirect(out_path, STDOUT_FILENO) ||
      !(one_file ? ::dup2(STDOUT_FILENO, STDERR_FILENO) >= 0 : redirect(err_path, STDERR_FILENO)) ||
      (!setup.folder.empty() && ::chdir(setup.folder.c_str()) != 0) ||
      (change_user && !become_user(user)) ||
      (!setup.core_file && ::setrlimit(RLIMIT_CORE, &no_core) != 0) ||
      (setup.address_space && ::setrlimit(RLIMIT_AS, &address_space) != 0) ||
      (setup.processes && ::setrlimit(RLIMIT_NPROC, &processes) != 0) ||
      (setup.file_size && ::setrlimit(RLIMIT_FSIZE, &file_size) != 0)) {
    ::_exit(126);
  }
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// The whole content of a file; empty when it cannot be read.
inline std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What a child did: its wait status (only meaningful when `started`), the most memory it held
// at once (its peak resident set) and what it wrote to the files of its setup (all in `out` when
// both go to one file).
struct FinishedChild {
  bool started = false;
  int wait_status = 0;
  std::uint64_t peak_resident_bytes = 0;
  std::string out;
  std::string err;
};

// Starts the child as set up, waits for it and reads its output files.
inline FinishedChild run_child(std::vector<std::string> arguments, const ChildSetup& setup) {
  FinishedChild finished;
  const pid_t child = start_child(std::move(arguments), setup);
  if (child < 0) return finished;
  pid_t waited;
  rusage usage{};
  while ((waited = ::wait4(child, &finished.wait_status, 0, &usage)) < 0 && errno == EINTR) {
  }
  finished.started = waited == child;
  finished.peak_resident_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  if (!setup.out_path.empty()) finished.out = file_text(setup.out_path);
  if (!setup.err_path.empty() && setup.err_path != setup.out_path) finished.err = file_text(setup.err_path);
  return finished;
}

}  // namespace morvalen::test
