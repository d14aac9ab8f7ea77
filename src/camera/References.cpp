#include "src/camera/References.h"

#include <nlohmann/json.hpp>

#include "src/profile/JsonFields.h"

namespace morvalen::camera {

using profile::read_optional;

Vendor::Vendor(const nlohmann::json& json) {
  if (!json.is_object()) return;
  read_optional(json, "id", id);
  read_optional(json, "name", name);
  read_optional(json, "caption", caption);
  read_optional(json, "description", description);
}

void Vendor::dump(nlohmann::json& out) const {
  out.clear();
  out["id"] = id;
  out["name"] = name;
  out["caption"] = caption;
  out["description"] = description;
}

Model::Model(const nlohmann::json& json) {
  if (!json.is_object()) return;
  read_optional(json, "id", id);
  read_optional(json, "name", name);
  read_optional(json, "caption", caption);
  read_optional(json, "description", description);
  read_optional(json, "formats", formats);
  read_optional(json, "vendor_id", vendor_id);
}

void Model::dump(nlohmann::json& out) const {
  out.clear();
  out["id"] = id;
  out["name"] = name;
  out["caption"] = caption;
  out["description"] = description;
  out["formats"] = formats;
  out["vendor_id"] = vendor_id;
}

Format::Format(const nlohmann::json& json) {
  if (!json.is_object()) return;
  read_optional(json, "id", id);
  read_optional(json, "revision", revision);
  read_optional(json, "vendor_id", vendor_id);
  read_optional(json, "types", types);
  read_optional(json, "name", name);
  read_optional(json, "description", description);
}

void Format::dump(nlohmann::json& out) const {
  out.clear();
  out["id"] = id;
  out["revision"] = revision;
  out["vendor_id"] = vendor_id;
  out["types"] = types;
  out["name"] = name;
  out["description"] = description;
}

namespace {

// Walks the value as the JSON library walks it: null gives nothing, an object its values, an
// array its elements and any other value itself.
template <typename Record>
void read_list(const nlohmann::json& json, const char* key, std::vector<Record>& list) {
  const auto found = json.find(key);
  if (found == json.end()) return;
  for (const auto& element : *found) list.emplace_back(element);
}

template <typename Record>
void dump_list(nlohmann::json& out, const char* key, const std::vector<Record>& list) {
  auto& array = out[key] = nlohmann::json::array();
  for (const auto& record : list) {
    nlohmann::json element;
    record.dump(element);
    array.push_back(std::move(element));
  }
}

}  // namespace

References::References(const nlohmann::json& json) {
  if (!json.is_object()) return;
  read_list(json, "camera_formats", camera_formats);
  read_list(json, "camera_models", camera_models);
  read_list(json, "camera_vendors", camera_vendors);
}

void References::dump(nlohmann::json& out) const {
  out.clear();
  dump_list(out, "camera_vendors", camera_vendors);
  dump_list(out, "camera_models", camera_models);
  dump_list(out, "camera_formats", camera_formats);
}

}  // namespace morvalen::camera
