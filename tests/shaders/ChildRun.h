#pragma once

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

// This test program run again in a child process, for what one process cannot show about itself:
// settings read once at start-up, or what a sanitizer reports at the end of a run.
namespace morvalen::shaders::test {

using morvalen::test::EnvironmentChange;

struct ChildRun {
  int exit_code = -1;  // -1: the child could not start, or a signal ended it
  std::string output;  // its standard output and error
  std::string report;  // what it handed back with write_report()
};

// The variable that names the file a child's report goes to.
inline constexpr const char* report_variable = "MORVALEN_TEST_CHILD_REPORT";

// Runs only `test` of this program (a disabled test, so that no ordinary run takes it) in a child
// process whose environment is this one's with `changes` made, and waits for it.
inline ChildRun run_in_child(const std::string& test, const std::vector<EnvironmentChange>& changes) {
  const morvalen::test::TempDir dir;
  const std::string report = dir / "report";
  morvalen::test::ChildSetup setup;
  setup.out_path = setup.err_path = dir / "output";
  setup.environment = changes;
  setup.environment.emplace_back(report_variable, report);
  const morvalen::test::FinishedChild child =
      morvalen::test::run_child({"/proc/self/exe", "--gtest_filter=" + test, "--gtest_also_run_disabled_tests"}, setup);
  ChildRun run;
  if (child.started && WIFEXITED(child.wait_status)) run.exit_code = WEXITSTATUS(child.wait_status);
  run.output = child.out;
  run.report = morvalen::test::file_text(report);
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
