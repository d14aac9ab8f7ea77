#pragma once

// Running the command-line host as a program from a test.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace morvalen::test {

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What one run of the command-line host did.
struct HostRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
  std::uint64_t peak_resident_bytes = 0;  // the most memory it held at once
};

// Runs the host with `arguments`, its standard output and error caught in files of `scratch`.
// With `address_space`, the host cannot map more than that many bytes of memory.
inline HostRun run_host(const TempDir& scratch, std::vector<std::string> arguments,
                        std::optional<rlim_t> address_space = std::nullopt) {
  const std::string out_path = scratch / "stdout.txt", err_path = scratch / "stderr.txt";
  arguments.insert(arguments.begin(), MORVALEN_HOST_BINARY);
  ChildSetup setup;
  setup.out_path = out_path;
  setup.err_path = err_path;
  setup.address_space = address_space;
  const FinishedChild child = run_child(std::move(arguments), setup);
  HostRun run;
  if (child.started && WIFEXITED(child.wait_status)) run.status = WEXITSTATUS(child.wait_status);
  run.out = child.out;
  run.err = child.err;
  run.peak_resident_bytes = child.peak_resident_bytes;
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return run;
}

}  // namespace morvalen::test
