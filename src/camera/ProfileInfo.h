#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "src/profile/ProfileInfoProtocol.h"

namespace morvalen::camera {

// The catalogue record of one camera profile: the shared catalogue part and the ids of the
// vendor, model and recording format it belongs to. Reads and writes JSON as the records of
// src/camera/References.h do.
struct ProfileInfo : network::ProfileInfoProtocol {
  ProfileInfo() = default;
  explicit ProfileInfo(const nlohmann::json& json);
  void dump(nlohmann::json& out) const;
  bool operator==(const ProfileInfo&) const = default;

  std::string vendor_id;
  std::string model_id;
  std::string format_id;
};

}  // namespace morvalen::camera
