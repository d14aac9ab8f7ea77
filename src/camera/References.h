#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

// The camera side of the profile library: vendors, models, recording formats and the three
// reference lists handed to the camera profile database in one piece. Each record reads from and
// writes to a JSON object whose keys are the member names. Reading starts from the defaults, takes
// every key that the object holds and ignores the rest; a value of the wrong JSON type throws the
// library's type error. Writing clears the target, which must be JSON null or an object.
namespace morvalen::camera {

struct Vendor {
  Vendor() = default;
  explicit Vendor(const nlohmann::json& json);
  void dump(nlohmann::json& out) const;
  bool operator==(const Vendor&) const = default;

  std::string id;
  std::string name;
  std::string caption;
  std::string description;
};

struct Model {
  Model() = default;
  explicit Model(const nlohmann::json& json);
  void dump(nlohmann::json& out) const;
  bool operator==(const Model&) const = default;

  std::string id;
  std::string name;
  std::string caption;
  std::string description;
  std::vector<std::string> formats;
  std::string vendor_id;
};

struct Format {
  Format() = default;
  explicit Format(const nlohmann::json& json);
  void dump(nlohmann::json& out) const;
  bool operator==(const Format&) const = default;

  std::string id;
  std::int32_t revision = 1;
  std::string vendor_id;
  std::vector<std::string> types;
  std::string name;
  std::string description;
};

struct References {
  References() = default;
  // Reads "camera_formats", "camera_models" and "camera_vendors" when present, one record per
  // element in array order; an element that is not an object gives a record of defaults.
  explicit References(const nlohmann::json& json);
  void dump(nlohmann::json& out) const;
  bool operator==(const References&) const = default;

  std::vector<Vendor> camera_vendors;
  std::vector<Model> camera_models;
  std::vector<Format> camera_formats;
};

}  // namespace morvalen::camera
