/*
 * Converts the camera reference records and their lists to and from JSON. A record's constructor
 * and its dump walk the same field table, so adding a field to a table changes both directions at
 * once. References applies the records' conversions element by element to its three lists.
 */
#include "src/camera/References.h"

#include <nlohmann/json.hpp>

#include "src/profile/JsonFields.h"

namespace morvalen::camera {

using profile::Field;

namespace {

// The members of each record under their JSON keys, in reading order.
const std::tuple vendor_fields{Field{"id", &Vendor::id}, Field{"name", &Vendor::name},
                               Field{"caption", &Vendor::caption}, Field{"description", &Vendor::description}};
const std::tuple model_fields{Field{"id", &Model::id},           Field{"name", &Model::name},
                              Field{"caption", &Model::caption}, Field{"description", &Model::description},
                              Field{"formats", &Model::formats}, Field{"vendor_id", &Model::vendor_id}};
const std::tuple format_fields{
    Field{"id", &Format::id},       Field{"revision", &Format::revision}, Field{"vendor_id", &Format::vendor_id},
    Field{"types", &Format::types}, Field{"name", &Format::name},         Field{"description", &Format::description}};

}  // namespace

Vendor::Vendor(const nlohmann::json& json) { profile::read_fields(json, *this, vendor_fields); }
void Vendor::dump(nlohmann::json& out) const { profile::dump_fields(out, *this, vendor_fields); }

Model::Model(const nlohmann::json& json) { profile::read_fields(json, *this, model_fields); }
void Model::dump(nlohmann::json& out) const { profile::dump_fields(out, *this, model_fields); }

Format::Format(const nlohmann::json& json) { profile::read_fields(json, *this, format_fields); }
void Format::dump(nlohmann::json& out) const { profile::dump_fields(out, *this, format_fields); }

namespace {

// Walks the value as the JSON library walks it: null gives nothing, an object its values, an
// array its elements and any other value itself.
template <typename Record>
void read_list(const nlohmann::json& json, const char* key, std::vector<Record>& list) {
  // A missing key leaves the list as it was, which is empty for a newly built References.
  const auto found = json.find(key);
  if (found == json.end()) return;
  for (const auto& element : *found) list.emplace_back(element);
}

template <typename Record>
void dump_list(nlohmann::json& out, const char* key, const std::vector<Record>& list) {
  // The key is always written, as an empty array when the list is empty, replacing anything stored
  // there.
  auto& array = out[key] = nlohmann::json::array();
  for (const auto& record : list) {
    nlohmann::json element;
    record.dump(element);
    array.push_back(std::move(element));
  }
}

}  // namespace

References::References(const nlohmann::json& json) {
  // Anything but an object leaves all three lists empty rather than throwing.
  if (!json.is_object()) return;
  read_list(json, "camera_formats", camera_formats);
  read_list(json, "camera_models", camera_models);
  read_list(json, "camera_vendors", camera_vendors);
}

void References::dump(nlohmann::json& out) const {
  // Cleared first so that keys of an earlier value do not survive; the lists are then written as
  // vendors, models, formats.
  out.clear();
  dump_list(out, "camera_vendors", camera_vendors);
  dump_list(out, "camera_models", camera_models);
  dump_list(out, "camera_formats", camera_formats);
}

}  // namespace morvalen::camera
