#pragma once

#include <nlohmann/json.hpp>
#include <tuple>

namespace morvalen::profile {

// Converts the value under `key` into `member` when the object holds the key; the member keeps
// its value otherwise. A value of the wrong JSON type throws the library's type error.
template <typename T>
void read_optional(const nlohmann::json& object, const char* key, T& member) {
  const auto found = object.find(key);
  if (found != object.end()) found->get_to(member);
}

// Converts the value under `key` into `member`; a missing key throws the library's out-of-range
// error, a value of the wrong JSON type its type error.
template <typename T>
void read_required(const nlohmann::json& object, const char* key, T& member) {
  object.at(key).get_to(member);
}

// One member of a record and its key in the record's JSON object.
template <typename Owner, typename T>
struct Field {
  const char* key;
  T Owner::*member;
};
template <typename Owner, typename T>
Field(const char*, T Owner::*) -> Field<Owner, T>;

// Reads each of the fields (a tuple of Field) that the object holds, in list order; the other
// members keep their values, and so does the whole record when the value is not an object.
template <typename Record, typename Fields>
void read_fields(const nlohmann::json& object, Record& record, const Fields& fields) {
  if (!object.is_object()) return;
  std::apply([&](const auto&... field) { (read_optional(object, field.key, record.*field.member), ...); }, fields);
}

// Clears `out` (JSON null or an object) and writes each of the fields under its key.
template <typename Record, typename Fields>
void dump_fields(nlohmann::json& out, const Record& record, const Fields& fields) {
  out.clear();
  std::apply([&](const auto&... field) { ((out[field.key] = record.*field.member), ...); }, fields);
}

}  // namespace morvalen::profile
