#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/Error.h"
#include "common/Expected.h"

namespace morvalen::platform {

namespace impl {
class UserHolder;
}

// The user's identity, storage folder and preference file (a key-value store of JSON values).
// Users are made through std::make_shared. Each operation forwards to posix::UserHolder
// (PosixUserHolder.h), the implementation on this system.
class UserHolder : public std::enable_shared_from_this<UserHolder> {
public:
  // Bits of the stores that are opened read-only; other bits are not read.
  using PermissionMask = std::int32_t;
  static constexpr PermissionMask read_only_preferences = 2;
  static constexpr PermissionMask read_only_film_and_print = 4;
  static constexpr PermissionMask read_only_camera = 8;

  UserHolder(const std::string& app_id, const std::string& previous_app_id, PermissionMask mask);

  virtual const std::string& get_app_id() const;
  // The login name of the current user.
  virtual const std::string& get_id() const;
  // The full name of the current user.
  virtual const std::string& get_name() const;
  // The user's data folder followed by "/" and the application id.
  virtual const std::string& get_storage_dir() const;
  // The storage folder followed by "/preferences.json".
  virtual const std::string& get_preference_path() const;
  virtual expected<nlohmann::json> get_defaults(const std::string& key) const;
  // Error 504 when the preferences are read-only.
  virtual Error set_defaults(const nlohmann::json& value, const std::string& key);
  virtual Error reload();
  virtual ~UserHolder();

  PermissionMask get_permission_mask() const { return mask_; }

private:
  PermissionMask mask_;
  std::shared_ptr<impl::UserHolder> impl_;
};

}  // namespace morvalen::platform
