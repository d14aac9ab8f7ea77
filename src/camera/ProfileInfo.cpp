#include "src/camera/ProfileInfo.h"

#include <nlohmann/json.hpp>

#include "src/profile/JsonFields.h"

namespace morvalen::camera {

using profile::read_optional;

ProfileInfo::ProfileInfo(const nlohmann::json& json) {
  if (!json.is_object()) return;
  read_optional(json, "id", id);
  read_optional(json, "caption", caption);
  read_optional(json, "description", description);
  read_optional(json, "url", url);
  read_optional(json, "revision", revision);
  read_optional(json, "file_size", file_size);
  read_optional(json, "updated_at", updated_at);
  read_optional(json, "local_path", local_path);
  read_optional(json, "is_photo_enabled", is_photo_enabled);
  read_optional(json, "is_published", is_published);
  read_optional(json, "is_video_enabled", is_video_enabled);
  read_optional(json, "vendor_id", vendor_id);
  read_optional(json, "model_id", model_id);
  read_optional(json, "format_id", format_id);
  read_optional(json, "author", author);
  read_optional(json, "maintainer", maintainer);
  read_optional(json, "tags", tags);
}

void ProfileInfo::dump(nlohmann::json& out) const {
  out.clear();
  out["id"] = id;
  out["caption"] = caption;
  out["description"] = description;
  out["url"] = url;
  out["revision"] = revision;
  out["updated_at"] = updated_at;
  out["file_size"] = file_size;
  out["local_path"] = local_path;
  out["is_photo_enabled"] = is_photo_enabled;
  out["is_published"] = is_published;
  out["is_video_enabled"] = is_video_enabled;
  out["vendor_id"] = vendor_id;
  out["model_id"] = model_id;
  out["format_id"] = format_id;
  out["author"] = author;
  out["maintainer"] = maintainer;
  out["tags"] = tags;
}

}  // namespace morvalen::camera
