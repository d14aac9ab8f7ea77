/*
 * Parses a generator's command line into an output folder and an optional loose-PNG folder,
 * creates both, runs the caller's `generate` callback and turns its outcome into an exit status.
 * `write_loose` lets the callback write a standalone PNG only when `--png` was given.
 */
#include "tools/imagegen/GeneratorMain.h"

#include <exception>
#include <iostream>

#include "tools/imagegen/EmbedWriter.h"

namespace morvalen::imagegen {

void GeneratorPaths::write_loose(const std::string& name, const std::vector<std::uint8_t>& png) const {
  if (png_dir.empty()) return;
  write_file(png_dir / (name + ".png"), std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

int run_generator(std::string_view name, int argc, char** argv,
                  const std::function<void(const GeneratorPaths&)>& generate) {
  // Accepts only `OUTPUT_DIR`, or `OUTPUT_DIR --png DIR`; any other shape prints the usage and
  // returns 2.
  if ((argc != 2 && argc != 4) || (argc == 4 && std::string_view(argv[2]) != "--png")) {
    std::cerr << "usage: " << name << " OUTPUT_DIR [--png DIR]\n";
    return 2;
  }
  const GeneratorPaths paths{argv[1], argc == 4 ? argv[3] : ""};
  try {
    std::filesystem::create_directories(paths.output);
    if (!paths.png_dir.empty()) std::filesystem::create_directories(paths.png_dir);
    generate(paths);
  } catch (const std::exception& e) {
    std::cerr << name << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace morvalen::imagegen
