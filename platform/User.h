#pragma once

#include <string>

#include "platform/UserHolder.h"

namespace morvalen::platform {

// The user's profile library: the storage folder with its preference file, and the fixed layout
// of the LUT files and their cache folders below it. Nothing here creates a folder.
class User : public UserHolder {
public:
  User(const std::string& app_id, PermissionMask mask);
  ~User() override;

  // "/LUTs/camera" relative to the storage folder when `relative` is set, else below it.
  virtual std::string get_camera_luts_dir(bool relative) const;
  virtual std::string get_camera_cache_dir() const;
  virtual std::string get_film_luts_dir(bool relative) const;
  virtual std::string get_film_cache_dir() const;
  virtual std::string get_print_luts_dir(bool relative) const;
  virtual std::string get_print_cache_dir() const;

  // The LUT file of a profile: its kind's LUT folder (as above) followed by "/", the decimal
  // string_hash of the id as given, and ".clut" for camera or ".mlut" for film and print.
  std::string get_camera_lut_path(const std::string& profile_id, bool relative) const;
  std::string get_film_lut_path(const std::string& profile_id, bool relative) const;
  std::string get_print_lut_path(const std::string& profile_id, bool relative) const;
};

}  // namespace morvalen::platform
