#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "src/profile/ProfileInfoProtocol.h"

namespace morvalen::common::profile {

// The catalogue record of one film or print profile. The databases keep it as the MessagePack
// encoding of the JSON form that dump() writes and parse() reads.
class ProfileInfo : public network::ProfileInfoProtocol {
public:
  struct Exports {
    std::uint32_t count = 0;
    std::uint32_t files = 0;
    bool operator==(const Exports&) const = default;
  };

  ProfileInfo() = default;
  // A default record to which parse() is applied; throws what parse() throws.
  explicit ProfileInfo(const nlohmann::json& json);

  // Sets the members from a JSON object. A missing required key or a value of the wrong JSON
  // type throws the JSON library's exception and leaves the record partly set.
  void parse(const nlohmann::json& json);
  // Clears `json` and writes every member under its key.
  void dump(nlohmann::json& json) const;
  // A listing of the chief members, one per line, for diagnostics.
  std::string dump() const;

  bool operator==(const ProfileInfo&) const = default;

  std::uint32_t download_count = 0;
  std::int64_t datetime = 0;
  std::uint32_t ISO_index = 0;
  // The film's expand blending mode; negative while it is still to be read from the LUT file.
  std::int32_t expand_mode = -1;
  float expand_impact = 0.0f;
  std::int32_t color_type = 0;
  std::int32_t film_type = 0;
  Exports exports;
};

}  // namespace morvalen::common::profile
