#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace morvalen::test {

// Creates a small file at the storage folder + `local_path`, as a LUT file that a catalogue
// record names, with the folders on its way.
inline void touch_lut(const std::filesystem::path& storage_dir, const std::string& local_path) {
  const auto path = std::filesystem::path(storage_dir.string() + local_path);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "lut";
}

}  // namespace morvalen::test
