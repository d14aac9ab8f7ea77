#pragma once

#include <cstdint>

#include "common/Expected.h"
#include "src/database/Rows.h"
#include "src/film/ProfileTables.h"
#include "src/profile/ProfileInfo.h"

// Row reading shared by the operations of the film and print storages.
namespace morvalen::platform::film {

inline constexpr const char* not_found_message = "Film profile has not been found...";

// The columns of "profiles" in table order, as read_profiles_row expects them.
inline constexpr const char* profiles_columns =
    "\"index\", ordered_index, updated_at, id, caption, hash, revision, is_actual, data, db_version, "
    "is_published, is_video_enabled, is_photo_enabled, color_type, film_type";

using database::stored_hash;

common::profile::ProfilesTable read_profiles_row(SQLite::Statement& query);

// Steps the statement once and decodes the record in its first column: 502 `not_found` when there
// is no row or the record's local_path leaves the storage folder; a damaged record throws.
inline expected<common::profile::ProfileInfo> first_profile(SQLite::Statement& query,
                                                            const char* not_found = not_found_message) {
  return database::first_profile<common::profile::ProfileInfo>(query, not_found);
}

}  // namespace morvalen::platform::film
