#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvalen::imagegen {

// Where a generator writes: the embedding files, and the loose PNG files when asked for.
struct GeneratorPaths {
  std::filesystem::path output;
  std::filesystem::path png_dir;  // empty: no loose files

  // Writes <png_dir>/<name>.png when loose files were asked for.
  void write_loose(const std::string& name, const std::vector<std::uint8_t>& png) const;
};

// The body of a generator's main for the command line
//   <name> OUTPUT_DIR [--png DIR]
// Creates the folders, runs `generate` and returns the exit status: 0, 1 after reporting the
// exception that `generate` threw, 2 after printing the usage.
int run_generator(std::string_view name, int argc, char** argv,
                  const std::function<void(const GeneratorPaths&)>& generate);

}  // namespace morvalen::imagegen
