#pragma once

#include <cstdint>
#include <ctime>
#include <exiv2/value.hpp>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace morvalen {

// The attributes of a LUT container: every XMP datum of its packet that is not a payload, by
// its full key ("Xmp.Morvalen..."), in byte-wise key order. Copies are deep.
class LutAttributes {
public:
  LutAttributes() = default;
  LutAttributes(const LutAttributes& other);
  LutAttributes& operator=(const LutAttributes& other);
  LutAttributes(LutAttributes&&) noexcept = default;
  LutAttributes& operator=(LutAttributes&&) noexcept = default;
  ~LutAttributes() = default;

  // Stores a copy of the value under the key, replacing any earlier one.
  void set(const std::string& key, const Exiv2::Value& value);
  // The stored value, or null.
  const Exiv2::Value* find(const std::string& key) const;
  // A copy of the stored value, or null.
  std::unique_ptr<Exiv2::Value> copy(const std::string& key) const;
  std::size_t size() const { return values_.size(); }

  // The cache form: one {"key", "type_id", "value"} object per attribute, in key order.
  nlohmann::json to_json() const;
  // Stores a text value for each {"key", "value"} entry of the cache form, in order ("type_id"
  // is not read). Throws when it is not a non-empty array of such entries.
  void read_json(const nlohmann::json& entries);

private:
  std::map<std::string, std::unique_ptr<Exiv2::Value>> values_;
};

// Conversions of an attribute value, null meaning absent.
// The value's text; empty when absent.
std::string attribute_text(const Exiv2::Value* value);
// The text as an integer, cut to its low 32 bits.
std::int32_t attribute_int(const Exiv2::Value* value, std::int32_t when_absent);
float attribute_float(const Exiv2::Value* value, float when_absent);
// True exactly when the text is "True".
bool attribute_flag(const Exiv2::Value* value);
// The text read as an ISO 8601 date and time ("%FT%T%z"); the current time when absent.
std::time_t attribute_time(const Exiv2::Value* value);

}  // namespace morvalen
