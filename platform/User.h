#pragma once

#include <memory>
#include <string>

#include "platform/UserHolder.h"
#include "src/camera/ProfileStorage.h"
#include "src/film/ProfileStorage.h"

namespace morvalen::platform {

// The user's profile library: the storage folder with its preference file, the fixed layout of
// the LUT files and their cache folders below it, and the camera, film and print profile
// databases in the storage folder, which the user owns for its whole life. Nothing here creates
// a folder.
class User : public UserHolder {
public:
  // The databases are read-only as the mask says: bit 8 the camera database, bit 4 the film and
  // the print databases. Failures of their constructors are thrown.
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

  camera::ProfileStorage& get_camera_profile_storage() { return *camera_storage_; }
  const camera::ProfileStorage& get_camera_profile_storage() const { return *camera_storage_; }
  film::ProfileStorage& get_film_profile_storage() { return *film_storage_; }
  const film::ProfileStorage& get_film_profile_storage() const { return *film_storage_; }
  print::ProfileStorage& get_print_profile_storage() { return *print_storage_; }
  const print::ProfileStorage& get_print_profile_storage() const { return *print_storage_; }

private:
  std::shared_ptr<film::ProfileStorage> film_storage_;
  std::shared_ptr<print::ProfileStorage> print_storage_;
  std::shared_ptr<camera::ProfileStorage> camera_storage_;
};

}  // namespace morvalen::platform
