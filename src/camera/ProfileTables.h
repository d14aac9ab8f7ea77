#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/camera/ProfileInfo.h"
#include "src/camera/References.h"
#include "src/database/Schema.h"

// The rows of the camera profile database. Each row keeps its whole record as the MessagePack
// encoding of the record's JSON form in `data`; the other columns serve filtering, ordering and
// the publication flags.
namespace morvalen::platform::camera {

// The version of the row format written by this storage.
inline constexpr std::int32_t camera_db_version = 36;

// The columns of a "vendors" row. The setters take the record's id, name (and vendor), leave the
// row unpublished and stamp it with the current time.
struct ReferenceColumns {
  std::string id;
  std::string name;
  bool is_published = false;
  std::int64_t updated_at = 0;
  std::vector<std::uint8_t> data;
};

// The columns of a "models" or "formats" row.
struct VendorScopedColumns : ReferenceColumns {
  std::string vendor_id;
};

struct VendorTable : ReferenceColumns {
  void set_vendor(const morvalen::camera::Vendor& vendor);
};

struct ModelTable : VendorScopedColumns {
  ModelTable() = default;
  explicit ModelTable(const morvalen::camera::Model& model) { set_model(model); }
  void set_model(const morvalen::camera::Model& model);
};

struct FormatTable : VendorScopedColumns {
  FormatTable() = default;
  explicit FormatTable(const morvalen::camera::Format& format) { set_format(format); }
  void set_format(const morvalen::camera::Format& format);
};

struct ProfileTable {
  ProfileTable() = default;
  explicit ProfileTable(const morvalen::camera::ProfileInfo& profile) { set_profile(profile); }
  // Takes the record's columns; `hash` is the string hash of the id, `db_version` 36.
  void set_profile(const morvalen::camera::ProfileInfo& profile);

  std::string id;
  std::uint64_t hash = 0;
  std::string caption;
  bool is_published = false;
  bool is_video_enabled = false;
  bool is_photo_enabled = false;
  std::int32_t db_version = 0;
  std::int64_t updated_at = 0;
  std::string vendor_id;
  std::string model_id;
  std::string format_id;
  std::int32_t revision = 0;
  std::vector<std::uint8_t> data;
};

// The tables "vendors", "models", "formats" and "profiles" with their eight indexes; `now` is the
// default of the `updated_at` columns.
database::Schema camera_schema(std::int64_t now);

}  // namespace morvalen::platform::camera
