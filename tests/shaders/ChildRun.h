#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

// This test program run again in a child process, for what one process cannot show about itself:
// settings read once at start-up, or what a sanitizer reports at the end of a run.
namespace morvalen::shaders::test {

// An environment variable as the child gets it: set to the value, or without one removed.
using EnvironmentChange = std::pair<std::string, std::optional<std::string>>;

struct ChildRun {
  int exit_code = -1;  // -1: the child could not start, or a signal ended it
  std::string output;  // its standard output and error
  std::string report;  // what it handed back with write_report()
};

// The variable that names the file a child's report goes to.
inline constexpr const char* report_variable = "MORVALEN_TEST_CHILD_REPORT";

inline std::string file_contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs only `test` of this program (a disabled test, so that no ordinary run takes it) in a child
// process whose environment is this one's with `changes` made, and waits for it.
inline ChildRun run_in_child(const std::string& test, const std::vector<EnvironmentChange>& changes) {
  const morvalen::test::TempDir dir;
  const std::string output = dir / "output";
  const std::string report = dir / "report";
  std::vector<EnvironmentChange> all = changes;
  all.emplace_back(report_variable, report);

  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    const bool changed = std::ranges::any_of(all, [&](const EnvironmentChange& c) {
      return entry.starts_with(c.first) && entry.size() > c.first.size() && entry[c.first.size()] == '=';
    });
    if (!changed) environment.emplace_back(entry);
  }
  for (const auto& [name, value] : all) {
    if (value) environment.push_back(name + "=" + *value);
  }
  std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=" + test, "--gtest_also_run_disabled_tests"};

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  if (spawned != 0) return run;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.output = file_contents(output);
  run.report = file_contents(report);
  return run;
}

// In a child run: hands `report` back to the parent. False outside a child run.
inline bool write_report(std::string_view report) {
  const char* path = std::getenv(report_variable);
  if (path == nullptr) return false;
  std::ofstream file(path, std::ios::binary);
  file.write(report.data(), static_cast<std::streamsize>(report.size()));
  return static_cast<bool>(file);
}

}  // namespace morvalen::shaders::test
