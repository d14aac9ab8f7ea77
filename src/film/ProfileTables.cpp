/*
 * Describes the catalogue's three tables and their eight indexes as one database::Schema. The
 * "profiles" table holds one row per revision of a profile, while "time_keys" and "instance" bind
 * profiles to effect instances by hash.
 */
#include "src/film/ProfileTables.h"

namespace morvalen::platform::film {

const database::Schema& film_schema() {
  using database::Column;
  // A function-local static, so the schema is built once, on the first call, and every caller gets
  // the same object. The "profiles" columns follow the order that profiles_columns names and
  // read_profiles_row reads by position, 0 to 14, and their defaults "1" and "0" match the field
  // defaults of ProfilesTable. idx_profiles_actual covers the hash, is_actual and db_version that
  // an id look-up filters on. The integer "time" of time_keys holds the time × 10000, truncated.
  static const database::Schema schema{
      .indexes =
          {
              {"idx_profiles_table_id", "profiles", {"id", "revision"}, true},
              {"idx_profiles_table_ordered_index", "profiles", {"ordered_index"}},
              {"idx_profiles_table_hash", "profiles", {"hash"}},
              {"idx_profiles_table_db_version", "profiles", {"db_version"}},
              {"idx_profiles_actual", "profiles", {"hash", "is_actual", "db_version"}},
              {"idx_time_keys_time", "time_keys", {"instance_id", "time"}},
              {"idx_instance", "instance", {"index"}},
              {"idx_instance_hash", "instance", {"hash"}},
          },
      .tables =
          {
              {"profiles",
               {
                   {"index", "INTEGER", Column::Key::primary_autoincrement},
                   {"ordered_index", "INTEGER"},
                   {"updated_at", "INTEGER"},
                   {"id", "TEXT"},
                   {"caption", "TEXT"},
                   {"hash", "INTEGER"},
                   {"revision", "INTEGER"},
                   {"is_actual", "INTEGER", Column::Key::none, "1"},
                   {"data", "BLOB"},
                   {"db_version", "INTEGER", Column::Key::none, "0"},
                   {"is_published", "INTEGER", Column::Key::none, "0"},
                   {"is_video_enabled", "INTEGER", Column::Key::none, "1"},
                   {"is_photo_enabled", "INTEGER", Column::Key::none, "1"},
                   {"color_type", "INTEGER", Column::Key::none, "0"},
                   {"film_type", "INTEGER", Column::Key::none, "0"},
               }},
              {"time_keys",
               {
                   {"index", "INTEGER", Column::Key::primary_autoincrement},
                   {"instance_id", "INTEGER"},
                   {"updated_at", "INTEGER"},
                   {"hash", "INTEGER"},
                   {"time", "INTEGER"},
               }},
              {"instance",
               {
                   {"index", "INTEGER", Column::Key::primary_autoincrement},
                   {"instance_id", "INTEGER"},
                   {"updated_at", "INTEGER"},
                   {"hash", "INTEGER"},
               }},
          },
  };
  return schema;
}

}  // namespace morvalen::platform::film
