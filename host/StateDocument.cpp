#include "host/StateDocument.h"

#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include "fxplug/effects/PluginState.h"
#include "host/ImageFiles.h"

namespace morvalen::host {

namespace {

// The texts the JSON reader throws with: a member it does not find, a failed check of a value's
// type, and a record it does not find.
constexpr std::string_view missing_prefix = "JSON Parsing failed - provided NVP (";
constexpr std::string_view missing_suffix = ") not found";
constexpr std::string_view check_prefix = "rapidjson internal assertion failure: ";
// The reader asks for a record where the document has no more: an empty object or an array.
constexpr std::string_view no_more_objects = "No more objects in input";

// The kind of value each of the reader's type checks asks for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kinds_of_checks{{
    {"IsBool()", "true or false"},
    {"IsNumber()", "a number"},
    {"IsString()", "a string"},
    {"IsObject()", "an object"},
    {"IsArray()", "an array"},
    {"data_.f.flags & kIntFlag", "a whole number"},
    {"data_.f.flags & kUintFlag", "a whole number from 0"},
}};

}  // namespace

std::string state_refusal_reason(const std::string& exception_text) {
  const std::string_view text = exception_text;
  if (text.starts_with(missing_prefix) && text.ends_with(missing_suffix)) {
    const auto name = text.substr(missing_prefix.size(), text.size() - missing_prefix.size() - missing_suffix.size());
    return "it has no member \"" + std::string(name) + "\"";
  }
  if (text.starts_with(check_prefix)) {
    const auto check = text.substr(check_prefix.size());
    // A text that is no JSON object at all fails the reader's first check.
    if (check == "IsObject()") return "it is no JSON object, or a record in it is not an object";
    for (const auto& [name, kind] : kinds_of_checks) {
      if (check == name) return "a value that should be " + std::string(kind) + " is not";
    }
    return "a value is of the wrong kind";
  }
  if (text == no_more_objects) return "it holds no state record";
  return "it cannot be read as a plug-in state";
}

expected<sdk::DataRef> read_state_document(const std::string& path) {
  auto bytes = read_file(path, max_state_document_bytes, "a state document");
  if (!bytes) return unexpected_error(bytes.error());
  auto data = sdk::Data::with_bytes(bytes->data(), bytes->size());
  try {
    fxplug::PluginState check;
    check.read_from_buffer(data.get());
  } catch (const std::exception& error) {
    return unexpected_error(
        Error(CommonError::not_accessible, error_string("State file %s is not a plug-in state: %s", path.c_str(),
                                                        state_refusal_reason(error.what()).c_str())));
  } catch (...) {
    return unexpected_error(
        Error(CommonError::not_accessible, error_string("State file %s is not a plug-in state", path.c_str())));
  }
  return data;
}

}  // namespace morvalen::host
