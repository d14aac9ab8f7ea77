#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/database/Schema.h"

// The rows of the film and print profile databases.
namespace morvalen::common::profile {

// One revision of one profile. `data` holds the MessagePack of the record's JSON form; the other
// columns serve filtering, ordering and the listing.
struct ProfilesTable {
  std::int32_t index = 0;
  std::int32_t ordered_index = 0;  // position in the listing, renumbered by the storage
  std::int64_t updated_at = 0;
  std::string id;
  std::string caption;
  std::uint64_t hash = 0;  // string_hash(id)
  std::uint16_t revision = 0;
  bool is_actual = true;  // the row's LUT file is present
  std::vector<std::uint8_t> data;
  std::int32_t db_version = 0;
  bool is_published = false;
  bool is_video_enabled = true;
  bool is_photo_enabled = true;
  std::int32_t color_type = 0;
  std::int32_t film_type = 0;
};

// A profile bound to an effect instance at a time (a key frame).
struct ProfileTimeKeys {
  std::int32_t index = 0;
  std::int32_t instance_id = 0;
  std::int64_t updated_at = 0;
  std::uint64_t hash = 0;
  std::uint64_t time = 0;  // the time × 10000, truncated
};

// The profile bound to an effect instance as a whole.
struct ProfileInstance {
  std::int32_t index = 0;
  std::int32_t instance_id = 0;
  std::int64_t updated_at = 0;
  std::uint64_t hash = 0;
};

}  // namespace morvalen::common::profile

namespace morvalen::platform::film {

// The version of the row format written by this storage.
inline constexpr std::int32_t film_db_version = 36;

// The tables "profiles", "time_keys" and "instance" with their eight indexes.
const database::Schema& film_schema();

}  // namespace morvalen::platform::film
