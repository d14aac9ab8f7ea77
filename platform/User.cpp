/*
 * Builds the user's camera, film and print profile databases in the storage folder, and derives
 * the LUT folders, cache folders and LUT file paths from fixed suffixes. Each path is the storage
 * folder, or nothing when relative, followed by a suffix, and nothing is checked or created.
 */
#include "platform/User.h"

#include "common/StringHash.h"

namespace morvalen::platform {

namespace {

// Each suffix starts with "/", so a relative path also starts with "/".
constexpr const char* camera_luts = "/LUTs/camera";
constexpr const char* film_luts = "/LUTs/film";
constexpr const char* print_luts = "/LUTs/print";
constexpr const char* cache = "/cache";

// Names the file by the decimal hash of the id, so the characters of the id never reach the file
// name. For example, a hash of 42 in the film folder gives "<storage>/LUTs/film/42.mlut".
std::string lut_file(const std::string& folder, const std::string& profile_id, const char* extension) {
  return folder + "/" + std::to_string(string_hash(profile_id)) + extension;
}

}  // namespace

// The UserHolder base is built first, so get_storage_dir is ready here. The film and print
// databases share one bit: mask 12 makes all three read-only, and mask 8 only the camera one.
User::User(const std::string& app_id, PermissionMask mask) : UserHolder(app_id, "", mask) {
  camera_storage_ = std::make_shared<camera::ProfileStorage>(get_storage_dir(), (mask & read_only_camera) != 0);
  const bool film_read_only = (mask & read_only_film_and_print) != 0;
  film_storage_ = std::make_shared<film::ProfileStorage>(get_storage_dir(), film_read_only);
  print_storage_ = std::make_shared<print::ProfileStorage>(get_storage_dir(), film_read_only);
}

User::~User() = default;

std::string User::get_camera_luts_dir(bool relative) const {
  return relative ? camera_luts : get_storage_dir() + camera_luts;
}

// Cache paths are always absolute: the storage folder, the LUT suffix, then "/cache".
std::string User::get_camera_cache_dir() const { return get_storage_dir() + camera_luts + cache; }

std::string User::get_film_luts_dir(bool relative) const {
  return relative ? film_luts : get_storage_dir() + film_luts;
}

std::string User::get_film_cache_dir() const { return get_storage_dir() + film_luts + cache; }

std::string User::get_print_luts_dir(bool relative) const {
  return relative ? print_luts : get_storage_dir() + print_luts;
}

std::string User::get_print_cache_dir() const { return get_storage_dir() + print_luts + cache; }

std::string User::get_camera_lut_path(const std::string& profile_id, bool relative) const {
  return lut_file(get_camera_luts_dir(relative), profile_id, ".clut");
}

std::string User::get_film_lut_path(const std::string& profile_id, bool relative) const {
  return lut_file(get_film_luts_dir(relative), profile_id, ".mlut");
}

std::string User::get_print_lut_path(const std::string& profile_id, bool relative) const {
  return lut_file(get_print_luts_dir(relative), profile_id, ".mlut");
}

}  // namespace morvalen::platform
