/*
 * Converts the profile record to and from its JSON form and renders it as text. parse() reads keys
 * in a fixed order, so a throw midway leaves the earlier members set. dump() writes the same 22
 * keys that parse() reads, with exports nested.
 */
#include "src/profile/ProfileInfo.h"

#include <nlohmann/json.hpp>

#include "src/profile/JsonFields.h"

namespace morvalen::common::profile {

using morvalen::profile::read_optional;
using morvalen::profile::read_required;

// Starts from the member defaults, so keys the JSON lacks keep them: expand_mode stays -1 and the
// enabled flags stay true.
ProfileInfo::ProfileInfo(const nlohmann::json& json) { parse(json); }

void ProfileInfo::parse(const nlohmann::json& json) {
  // Required keys go through at(), so a missing one throws before any later member is touched.
  read_required(json, "id", id);
  read_required(json, "author", author);
  read_required(json, "caption", caption);
  read_required(json, "maintainer", maintainer);
  read_required(json, "revision", revision);
  read_required(json, "url", url);
  read_required(json, "file_size", file_size);
  read_optional(json, "download_count", download_count);
  // exports is optional as a whole, but once present both count and files are required. When it is
  // absent, the member keeps its earlier value.
  if (const auto found = json.find("exports"); found != json.end()) {
    read_required(*found, "count", exports.count);
    read_required(*found, "files", exports.files);
  }
  read_optional(json, "updated_at", updated_at);
  read_required(json, "datetime", datetime);
  read_optional(json, "description", description);
  read_optional(json, "tags", tags);
  // local_path is cleared first, so parsing again without the key drops a path from before. The
  // other optional members keep their prior values instead.
  local_path.clear();
  read_optional(json, "local_path", local_path);
  read_optional(json, "is_published", is_published);
  read_optional(json, "is_photo_enabled", is_photo_enabled);
  read_optional(json, "is_video_enabled", is_video_enabled);
  read_optional(json, "ISO_index", ISO_index);
  // When the key is missing on a fresh record, -1 remains and marks the expand settings as still
  // to be read from the LUT file.
  read_optional(json, "expand_mode", expand_mode);
  read_optional(json, "expand_impact", expand_impact);
  read_optional(json, "color_type", color_type);
  read_optional(json, "film_type", film_type);
}

// Clears json first, so keys left over from an earlier value are dropped.
void ProfileInfo::dump(nlohmann::json& json) const {
  json.clear();
  json["id"] = id;
  json["author"] = author;
  json["caption"] = caption;
  json["url"] = url;
  json["local_path"] = local_path;
  json["maintainer"] = maintainer;
  json["revision"] = revision;
  json["file_size"] = file_size;
  json["download_count"] = download_count;
  // Written as an object with count and files, the shape that parse() requires under "exports".
  json["exports"] = {{"count", exports.count}, {"files", exports.files}};
  json["updated_at"] = updated_at;
  json["datetime"] = datetime;
  json["description"] = description;
  json["tags"] = tags;
  json["ISO_index"] = ISO_index;
  json["expand_mode"] = expand_mode;
  json["expand_impact"] = expand_impact;
  json["is_published"] = is_published;
  json["is_video_enabled"] = is_video_enabled;
  json["is_photo_enabled"] = is_photo_enabled;
  json["color_type"] = color_type;
  json["film_type"] = film_type;
}

// The text leaves out author, maintainer, description, tags and the dates. Flags print as 0 or 1,
// and exports appear under the label "developing".
std::string ProfileInfo::dump() const {
  const auto flag = [](bool value) { return std::to_string(static_cast<int>(value)); };
  std::string text;
  text += "id               : " + id + "\n";
  text += "revision         : " + std::to_string(revision) + "\n";
  text += "url              : " + url + "\n";
  text += "caption          : " + caption + "\n";
  text += "local_path       : " + local_path + "\n";
  text += "ISO_index        : " + std::to_string(ISO_index) + "\n";
  text += "expand_mode      : " + std::to_string(expand_mode) + "\n";
  text += "expand_impact    : " + std::to_string(expand_impact) + "\n";
  text += "file_size        : " + std::to_string(file_size) + "\n";
  text += "is_video_enabled : " + flag(is_video_enabled) + "\n";
  text += "is_photo_enabled : " + flag(is_photo_enabled) + "\n";
  text += "color_type       : " + std::to_string(color_type) + "\n";
  text += "film_type        : " + std::to_string(film_type) + "\n";
  text += "developing count : " + std::to_string(exports.count) + "\n";
  text += "developing files : " + std::to_string(exports.files) + "\n";
  return text;
}

}  // namespace morvalen::common::profile
