/*
 * Maps camera records onto database rows and describes the schema those rows live in. Each setter
 * copies the columns used for filtering from its record and stores the whole record as the
 * MessagePack form of its JSON, so the row can be decoded back later. Reference rows are left
 * unpublished and stamped with the current time. Profile rows keep the record's own flags and
 * time.
 */
#include "src/camera/ProfileTables.h"

#include <nlohmann/json.hpp>

#include "common/StringHash.h"
#include "common/TimeUtils.h"
#include "src/profile/MsgPack.h"

namespace morvalen::platform::camera {

namespace {

template <typename Record>
std::vector<std::uint8_t> encoded(const Record& record) {
  // Starts as JSON null, which the records' dump accepts as a target.
  nlohmann::json json;
  record.dump(json);
  return profile::encode_msgpack(json);
}

template <typename Record>
void set_reference(ReferenceColumns& row, const Record& record) {
  row.id = record.id;
  row.name = record.name;
  // Publication is set later by the storage's publish passes, never taken from the record.
  row.is_published = false;
  row.updated_at = time::now_utc();
  row.data = encoded(record);
}

template <typename Record>
void set_vendor_scoped(VendorScopedColumns& row, const Record& record) {
  set_reference(row, record);
  row.vendor_id = record.vendor_id;
}

}  // namespace

void VendorTable::set_vendor(const morvalen::camera::Vendor& vendor) { set_reference(*this, vendor); }

void ModelTable::set_model(const morvalen::camera::Model& model) { set_vendor_scoped(*this, model); }

void FormatTable::set_format(const morvalen::camera::Format& format) { set_vendor_scoped(*this, format); }

void ProfileTable::set_profile(const morvalen::camera::ProfileInfo& profile) {
  id = profile.id;
  // The same string_hash the storage applies in get_by_id, so a lookup by this profile's id finds
  // the row.
  hash = string_hash(profile.id);
  caption = profile.caption;
  is_published = profile.is_published;
  is_video_enabled = profile.is_video_enabled;
  is_photo_enabled = profile.is_photo_enabled;
  // Always the current row format, whatever the record held, so min_db_version filters compare
  // against 36.
  db_version = camera_db_version;
  updated_at = profile.updated_at;
  vendor_id = profile.vendor_id;
  model_id = profile.model_id;
  format_id = profile.format_id;
  revision = profile.revision;
  data = encoded(profile);
}

database::Schema camera_schema(std::int64_t now) {
  using database::Column;
  // The time becomes the text default of the updated_at columns; for example, now 1000 gives a
  // column default of "1000".
  const std::string updated = std::to_string(now);
  const Column id{"id", "TEXT", Column::Key::primary};
  const Column name{"name", "TEXT"};
  const Column vendor_id{"vendor_id", "TEXT"};
  const Column is_published{"is_published", "INTEGER", Column::Key::none, "0"};
  const Column updated_at{"updated_at", "INTEGER", Column::Key::none, updated};
  const Column data{"data", "BLOB"};
  // The trailing true on idx_profile_id marks it unique, which allows one profile row per vendor,
  // model and format combination.
  return {
      .indexes =
          {
              {"idx_vendor_name", "vendors", {"name"}},
              {"idx_model_name", "models", {"name"}},
              {"idx_model_vendor_id", "models", {"vendor_id"}},
              {"idx_format_name", "formats", {"name"}},
              {"idx_format_vendor_id", "formats", {"vendor_id"}},
              {"idx_profile_id", "profiles", {"vendor_id", "model_id", "format_id"}, true},
              {"idx_profile_caption", "profiles", {"caption"}},
              {"idx_profiles_table_hash", "profiles", {"hash"}},
          },
      .tables =
          {
              {"vendors", {id, name, is_published, updated_at, data}},
              {"models", {id, name, vendor_id, is_published, updated_at, data}},
              {"formats", {id, name, vendor_id, is_published, updated_at, data}},
              {"profiles",
               {
                   id,
                   {"hash", "INTEGER", Column::Key::none, "0"},
                   {"caption", "TEXT"},
                   is_published,
                   {"is_video_enabled", "INTEGER", Column::Key::none, "0"},
                   {"is_photo_enabled", "INTEGER", Column::Key::none, "0"},
                   {"db_version", "INTEGER", Column::Key::none, "0"},
                   updated_at,
                   vendor_id,
                   {"model_id", "TEXT"},
                   {"format_id", "TEXT"},
                   {"revision", "INTEGER"},
                   data,
               }},
          },
  };
}

}  // namespace morvalen::platform::camera
