#pragma once

#include <nlohmann/json.hpp>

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

}  // namespace morvalen::profile
