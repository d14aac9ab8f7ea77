/*
 * Reads and writes a ProfileInfo as JSON through one table that pairs each key with a member
 * pointer. The constructor and dump both walk the same seventeen entries, so the keys written are
 * exactly the keys read, and a new member needs only one new entry.
 */
#include "src/camera/ProfileInfo.h"

#include <nlohmann/json.hpp>

#include "src/profile/JsonFields.h"

namespace morvalen::camera {

using profile::Field;

namespace {

// The members under their JSON keys, in reading order.
const std::tuple fields{Field{"id", &ProfileInfo::id},
                        Field{"caption", &ProfileInfo::caption},
                        Field{"description", &ProfileInfo::description},
                        Field{"url", &ProfileInfo::url},
                        Field{"revision", &ProfileInfo::revision},
                        Field{"file_size", &ProfileInfo::file_size},
                        Field{"updated_at", &ProfileInfo::updated_at},
                        Field{"local_path", &ProfileInfo::local_path},
                        Field{"is_photo_enabled", &ProfileInfo::is_photo_enabled},
                        Field{"is_published", &ProfileInfo::is_published},
                        Field{"is_video_enabled", &ProfileInfo::is_video_enabled},
                        Field{"vendor_id", &ProfileInfo::vendor_id},
                        Field{"model_id", &ProfileInfo::model_id},
                        Field{"format_id", &ProfileInfo::format_id},
                        Field{"author", &ProfileInfo::author},
                        Field{"maintainer", &ProfileInfo::maintainer},
                        Field{"tags", &ProfileInfo::tags}};

}  // namespace

// Fills the members from json by handing the shared table to read_fields.
ProfileInfo::ProfileInfo(const nlohmann::json& json) { profile::read_fields(json, *this, fields); }

// The inverse of the constructor: each member goes into out under its key from the same table.
void ProfileInfo::dump(nlohmann::json& out) const { profile::dump_fields(out, *this, fields); }

}  // namespace morvalen::camera
