#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/Expected.h"

namespace morvalen::platform::posix {

class file_guard;

// The user library's identity, storage folder and preference file on a POSIX system. Every
// member is fixed by the constructor; the preferences live in the file alone and are read again
// by every operation. The plug-in uses it through platform::UserHolder (UserHolder.h).
class UserHolder {
public:
  // `previous_app_id`, when not empty, names an earlier storage folder whose preference file is
  // moved over when this one has none yet.
  UserHolder(std::string app_id, const std::string& previous_app_id, bool read_only);
  virtual ~UserHolder() = default;

  virtual const std::string& get_app_id() const { return app_id_; }
  virtual const std::string& get_id() const { return user_id_; }
  virtual const std::string& get_name() const { return user_name_; }
  virtual const std::string& get_storage_dir() const { return storage_dir_; }
  virtual const std::string& get_preference_path() const { return preference_path_; }

  // The value stored under `key`; null when the file, the key or an object is missing.
  virtual expected<nlohmann::json> get_defaults(const std::string& key) const;
  // Stores `value` under `key`, keeping every other key.
  virtual Error set_defaults(const nlohmann::json& value, const std::string& key);
  // Reads the file once. A file that is not MessagePack throws the parser's exception.
  virtual Error reload();

private:
  void move_preferences(const std::string& previous_path);
  // Writes `bytes` as the preference file whose lock `guard` holds. When the write fails, an
  // empty file that the lock created is removed again, so no placeholder is left behind.
  Error store(const file_guard& guard, const std::vector<std::uint8_t>& bytes) const;

  std::string app_id_;
  std::string user_id_;
  std::string user_name_;
  std::string storage_dir_;
  std::string preference_path_;
  bool read_only_;
};

}  // namespace morvalen::platform::posix
