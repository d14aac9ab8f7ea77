/*
 * Turns the current row of a query over "profiles" into a ProfilesTable, reading the columns by
 * position in the order of profiles_columns.
 */
#include "src/film/StorageRows.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

namespace morvalen::platform::film {

common::profile::ProfilesTable read_profiles_row(SQLite::Statement& query) {
  common::profile::ProfilesTable row;
  row.index = query.getColumn(0).getInt();
  row.ordered_index = query.getColumn(1).getInt();
  row.updated_at = query.getColumn(2).getInt64();
  row.id = query.getColumn(3).getString();
  row.caption = query.getColumn(4).getString();
  // The hash is stored as a signed 64-bit INTEGER, and the cast gives back the unsigned value bit
  // for bit.
  row.hash = static_cast<std::uint64_t>(query.getColumn(5).getInt64());
  row.revision = static_cast<std::uint16_t>(query.getColumn(6).getInt());
  row.is_actual = query.getColumn(7).getInt() != 0;
  const auto data = query.getColumn(8);
  const auto* bytes = static_cast<const std::uint8_t*>(data.getBlob());
  // The blob is copied into the row's own vector, so the row outlives the statement.
  row.data.assign(bytes, bytes + data.getBytes());
  row.db_version = query.getColumn(9).getInt();
  row.is_published = query.getColumn(10).getInt() != 0;
  row.is_video_enabled = query.getColumn(11).getInt() != 0;
  row.is_photo_enabled = query.getColumn(12).getInt() != 0;
  row.color_type = query.getColumn(13).getInt();
  row.film_type = query.getColumn(14).getInt();
  return row;
}

}  // namespace morvalen::platform::film
