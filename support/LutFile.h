#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "common/StringHash.h"
#include "src/profile/ProfileInfo.h"

namespace morvalen::test {

// Where the user library keeps a profile's LUT file, relative to its storage folder:
// "/LUTs/<kind>/<hash of the id><extension>".
inline std::string library_lut_path(const std::string& kind, const std::string& id, const std::string& extension) {
  return "/LUTs/" + kind + "/" + std::to_string(string_hash(id)) + extension;
}

// A published film or print catalogue record (`kind` "film" or "print") of revision 1 whose LUT
// file lives at the usual place of the library.
inline common::profile::ProfileInfo catalogue_record(const std::string& kind, const std::string& id) {
  common::profile::ProfileInfo record;
  record.id = id;
  record.caption = "Caption " + id;
  record.revision = 1;
  record.local_path = library_lut_path(kind, id, ".mlut");
  record.is_published = true;
  return record;
}

// Creates a small file at the storage folder + `local_path`, as a LUT file that a catalogue
// record names, with the folders on its way.
inline void touch_lut(const std::filesystem::path& storage_dir, const std::string& local_path) {
  const auto path = std::filesystem::path(storage_dir.string() + local_path);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "lut";
}

}  // namespace morvalen::test
