/*
 * Keeps a container's attributes as Exiv2 values that it owns alone in a sorted map, cloning on
 * every store, copy and copy-construction. It turns them into the cache's JSON list and reads them
 * back from it. It converts a looked-up value, where null means absent, into text, an integer, a
 * float, a flag or a time, each with its own fallback.
 */
#include "lutfiles/LutAttributes.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "common/TimeUtils.h"

namespace morvalen {

namespace {

// Puts the clone Exiv2 hands back into the std::unique_ptr that the map owns.
std::unique_ptr<Exiv2::Value> clone(const Exiv2::Value& value) {
  return std::unique_ptr<Exiv2::Value>(value.clone().release());
}

}  // namespace

// Clones each value so the copy owns its own; the defaulted move only hands the pointers over.
LutAttributes::LutAttributes(const LutAttributes& other) {
  for (const auto& [key, value] : other.values_) values_.emplace(key, clone(*value));
}

LutAttributes& LutAttributes::operator=(const LutAttributes& other) {
  // The deep copy is built before any old value is released, so a clone that throws leaves this
  // object as it was.
  if (this != &other) *this = LutAttributes(other);
  return *this;
}

void LutAttributes::set(const std::string& key, const Exiv2::Value& value) {
  values_.insert_or_assign(key, clone(value));
}

const Exiv2::Value* LutAttributes::find(const std::string& key) const {
  const auto found = values_.find(key);
  return found == values_.end() ? nullptr : found->second.get();
}

std::unique_ptr<Exiv2::Value> LutAttributes::copy(const std::string& key) const {
  const Exiv2::Value* value = find(key);
  return value == nullptr ? nullptr : clone(*value);
}

nlohmann::json LutAttributes::to_json() const {
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& [key, value] : values_) {
    // The type id is written as its number but never read back; every value comes back as XMP
    // text.
    entries.push_back({{"key", key}, {"type_id", static_cast<int>(value->typeId())}, {"value", value->toString()}});
  }
  return entries;
}

void LutAttributes::read_json(const nlohmann::json& entries) {
  if (!entries.is_array()) throw std::runtime_error("the attributes are not a list");
  // Every container carries attributes: a cache that lists none lost them.
  if (entries.empty()) throw std::runtime_error("the list of attributes is empty");
  // A missing "key" or "value", or one that is not a string, makes nlohmann throw, and the open
  // treats the cache as damaged. A repeated key keeps its last value.
  for (const auto& entry : entries) {
    set(entry.at("key").get<std::string>(), Exiv2::XmpTextValue(entry.at("value").get<std::string>()));
  }
}

std::string attribute_text(const Exiv2::Value* value) { return value == nullptr ? std::string() : value->toString(); }

std::int32_t attribute_int(const Exiv2::Value* value, std::int32_t when_absent) {
  if (value == nullptr) return when_absent;
  // Example: a text of 4294967295 keeps its low 32 bits and gives -1; 4294967297 gives 1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value->toLong(0)));
}

float attribute_float(const Exiv2::Value* value, float when_absent) {
  return value == nullptr ? when_absent : value->toFloat(0);
}

bool attribute_flag(const Exiv2::Value* value) { return value != nullptr && value->toString() == "True"; }

std::time_t attribute_time(const Exiv2::Value* value) {
  // Each call on an absent value reads the clock again, so two calls can differ.
  return value == nullptr ? std::time(nullptr) : time::get_iso8601_time(value->toString());
}

}  // namespace morvalen
