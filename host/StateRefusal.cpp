#include "host/StateRefusal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <exception>
#include <sstream>
#include <utility>
#include <vector>

#include "common/EscapedText.h"
#include "fxplug/effects/PluginState.h"
#include "state/JsonArchive.h"

// After state/JsonArchive.h, which sets how RapidJSON checks and parses.
// clang-format off
#include <rapidjson/document.h>
#include <rapidjson/istreamwrapper.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
// clang-format on

namespace morvalen::host {

namespace {

namespace json = rapidjson;
namespace sdk = fxplug::sdk;

// ---------------------------------------------------------------------------------------------
// The reader's own complaint

// The texts the JSON reader throws with: a member it does not find, a failed check of a value's
// type, and a record it does not find.
constexpr std::string_view missing_prefix = "JSON Parsing failed - provided NVP (";
constexpr std::string_view missing_suffix = ") not found";
constexpr std::string_view check_prefix = "rapidjson internal assertion failure: ";
// The reader asks for a record where the document has no more: an empty object or an array.
constexpr std::string_view no_more_objects = "No more objects in input";

// The kind of value each of the reader's type checks asks for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kinds_of_checks{{
    {"IsBool()", "true or false"},
    {"IsNumber()", "a number"},
    {"IsString()", "a string"},
    {"IsObject()", "an object"},
    {"IsArray()", "an array"},
    {"data_.f.flags & kIntFlag", "a whole number"},
    {"data_.f.flags & kInt64Flag", "a whole number"},
    {"data_.f.flags & kUintFlag", "a whole number from 0"},
    {"data_.f.flags & kUint64Flag", "a whole number from 0"},
}};

// The kind a failed type check of the reader asks for; nothing for any other failure.
std::optional<std::string_view> checked_kind(std::string_view failure) {
  if (!failure.starts_with(check_prefix)) return std::nullopt;
  const auto check = failure.substr(check_prefix.size());
  for (const auto& [name, kind] : kinds_of_checks) {
    if (check == name) return kind;
  }
  return std::nullopt;
}

// The reason from the reader's complaint alone, for a failure whose place in the document is
// not found: a missing member by its name, a value of the wrong kind by the kind it should be.
std::string reason_from_failure(std::string_view failure) {
  if (failure.starts_with(missing_prefix) && failure.ends_with(missing_suffix)) {
    const auto name =
        failure.substr(missing_prefix.size(), failure.size() - missing_prefix.size() - missing_suffix.size());
    return "it has no member \"" + std::string(name) + "\"";
  }
  if (failure.starts_with(check_prefix)) {
    // A text that is no JSON object at all fails the reader's first check.
    if (failure.substr(check_prefix.size()) == "IsObject()")
      return "it is no JSON object, or a record in it is not an object";
    if (const auto kind = checked_kind(failure)) return "a value that should be " + std::string(*kind) + " is not";
    return "a value is of the wrong kind";
  }
  if (failure == no_more_objects) return "it holds no state record";
  return "it cannot be read as a plug-in state";
}

// ---------------------------------------------------------------------------------------------
// Places in a document

// One step into a value: a member by name or an array element by index.
struct Step {
  bool element = false;
  std::size_t index = 0;
  std::string name;
};

// Steps as the subject of a sentence: names joined by ".", elements as "[index]"
// ("value0.render_conf.film_damage.damage_types[2].amount"), an empty name as "", a name from
// the document escaped; no steps are the document itself.
std::string subject(const std::vector<Step>& steps) {
  if (steps.empty()) return "the document";
  std::string path;
  for (const Step& step : steps) {
    if (step.element) {
      path.append("[").append(std::to_string(step.index)).append("]");
    } else {
      path.append(path.empty() ? "" : ".").append(step.name.empty() ? "\"\"" : escaped_text(step.name));
    }
  }
  return path;
}

// Follows a parse through the document: the member or element that each open object or array
// is at, so that where the text stops parsing can be named. Levels deeper than any state
// document's are counted only, so that hostile nesting costs no memory per level.
class ParsePosition : public json::BaseReaderHandler<json::UTF8<>, ParsePosition> {
public:
  bool Default() { return value_done(); }  // every value but objects and arrays
  bool StartObject() { return open(false); }
  bool StartArray() { return open(true); }
  bool Key(const char* name, json::SizeType length, bool /*copy*/) {
    if (tracked()) {
      levels_.back().step.name.assign(name, length);
      levels_.back().at_member = true;
    }
    return true;
  }
  bool EndObject(json::SizeType /*members*/) { return close(); }
  bool EndArray(json::SizeType /*elements*/) { return close(); }

  // The steps to where the parse is, up to an object that is at no member yet.
  std::vector<Step> steps() const {
    std::vector<Step> steps;
    for (const Level& level : levels_) {
      if (!level.at_member) break;
      steps.push_back(level.step);
    }
    return steps;
  }

private:
  static constexpr std::size_t deepest = 64;

  struct Level {
    Step step;
    bool at_member;  // an array always is, an object from its first name on
  };

  bool tracked() const { return depth_ > 0 && depth_ <= deepest; }
  bool open(bool array) {
    ++depth_;
    if (tracked()) levels_.push_back({.step = {.element = array, .index = 0, .name = {}}, .at_member = array});
    return true;
  }
  bool close() {
    if (tracked()) levels_.pop_back();
    --depth_;
    return value_done();
  }
  // An element of an array is done: the next one is at the following index.
  bool value_done() {
    if (tracked() && levels_.back().step.element) ++levels_.back().step.index;
    return true;
  }

  std::vector<Level> levels_;
  std::size_t depth_ = 0;
};

// What a parse error of RapidJSON means, in the host's words.
std::string_view parse_error_text(json::ParseErrorCode code) {
  switch (code) {
    case json::kParseErrorDocumentRootNotSingular:
      return "text after the end of the document";
    case json::kParseErrorValueInvalid:
      return "an invalid value";
    case json::kParseErrorObjectMissName:
      return "a member without a name";
    case json::kParseErrorObjectMissColon:
      return "a member name without a colon after it";
    case json::kParseErrorObjectMissCommaOrCurlyBracket:
      return "an object missing a comma or its closing brace";
    case json::kParseErrorArrayMissCommaOrSquareBracket:
      return "an array missing a comma or its closing bracket";
    case json::kParseErrorStringUnicodeEscapeInvalidHex:
      return "a \\u escape without four hexadecimal digits";
    case json::kParseErrorStringUnicodeSurrogateInvalid:
      return "an invalid surrogate pair in a string";
    case json::kParseErrorStringEscapeInvalid:
      return "an invalid escape in a string";
    case json::kParseErrorStringMissQuotationMark:
      return "a string without its closing quotation mark";
    case json::kParseErrorStringInvalidEncoding:
      return "a string that is not UTF-8";
    case json::kParseErrorNumberMissFraction:
      return "a number without digits after its decimal point";
    case json::kParseErrorNumberMissExponent:
      return "a number without digits in its exponent";
    default:
      return "text that cannot be read";
  }
}

// The reader's text (numbers in the form it reads them) as the reader hands it to RapidJSON:
// through a std::istream.
struct TextStream {
  explicit TextStream(const std::string& text) : in(text), stream(in) {}
  std::istringstream in;
  json::IStreamWrapper stream;
};

// The text parsed into `document` as the reader parses it; false when it is no JSON.
bool parse(json::Document& document, const std::string& text) {
  TextStream source(text);
  document.ParseStream(source.stream);
  return !document.HasParseError();
}

// Why the text does not parse as JSON, with the line (numbers are rewritten within their line,
// so the reader's text has the document's lines); nothing when it parses.
std::optional<std::string> parse_refusal(const std::string& text) {
  ParsePosition position;
  TextStream source(text);
  json::Reader reader;
  const json::ParseResult parsed = reader.Parse(source.stream, position);
  if (!parsed) {
    const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(parsed.Offset(), text.size()));
    const std::string line = std::to_string(std::count(text.begin(), end, '\n') + 1);
    switch (parsed.Code()) {
      case json::kParseErrorDocumentEmpty:
        return "it is empty";
      case json::kParseErrorNumberTooBig:
        return subject(position.steps()) + " is a number beyond the range of a double (line " + line + ")";
      default:
        return "it is not JSON (line " + line + ": " + std::string(parse_error_text(parsed.Code())) + ")";
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Where a parsed document departs from a written state

// A place where the document differs from a state as the plug-in writes it: a member it lacks
// (`found` null) or a value of another kind.
struct Departure {
  std::vector<Step> steps;
  const json::Value* expected;
  const json::Value* found;
};

// The member `name` of an object, null when there is none. Of the root the reader takes the
// first member, whatever its name.
const json::Value* member(const json::Value& object, const std::string& name, bool root) {
  if (root) return object.MemberCount() > 0 ? &object.MemberBegin()->value : nullptr;
  const auto found = object.FindMember(name.c_str());
  return found == object.MemberEnd() ? nullptr : &found->value;
}

bool is_whole(const json::Value& value) { return value.IsNumber() && !value.IsDouble(); }

// Whether `found` is of the kind of `expected`: any number stands for a number with a fraction;
// a whole number must fit every integer type that the written one fits.
bool same_kind(const json::Value& expected, const json::Value& found) {
  if (expected.IsBool()) return found.IsBool();
  if (!expected.IsNumber()) return expected.GetType() == found.GetType();
  if (!found.IsNumber()) return false;
  if (expected.IsDouble()) return true;
  return (!expected.IsInt() || found.IsInt()) && (!expected.IsUint() || found.IsUint()) &&
         (!expected.IsInt64() || found.IsInt64()) && (!expected.IsUint64() || found.IsUint64());
}

// A document with more departures before the one the reader failed at is not worth naming one.
constexpr std::size_t most_departures = 64;

// The first departures of `found` from `expected`, in the order the reader meets them: the
// members in the order the plug-in writes (and reads) them, array elements compared with the
// written element of their index, or the last one past the written array's end.
void collect_departures(const json::Value& expected, const json::Value* found, std::vector<Step>& steps,
                        std::vector<Departure>& departures) {
  if (departures.size() >= most_departures) return;
  if (found == nullptr || !same_kind(expected, *found)) {
    departures.push_back({steps, &expected, found});
    return;
  }
  if (expected.IsObject()) {
    const bool root = steps.empty();
    for (auto it = expected.MemberBegin(); it != expected.MemberEnd(); ++it) {
      const json::Value* inner = member(*found, it->name.GetString(), root);
      // The root's member is named as the document names it.
      steps.push_back(
          {.name = root && inner != nullptr ? found->MemberBegin()->name.GetString() : it->name.GetString()});
      collect_departures(it->value, inner, steps, departures);
      steps.pop_back();
      if (root) break;
    }
  } else if (expected.IsArray() && !expected.Empty()) {
    for (json::SizeType i = 0; i < found->Size(); ++i) {
      steps.push_back({.element = true, .index = i, .name = {}});
      collect_departures(expected[std::min(i, expected.Size() - 1)], &(*found)[i], steps, departures);
      steps.pop_back();
    }
  }
}

// Levels of a departing value that are carried into the written state; deeper objects and
// arrays are carried empty, so that hostile nesting cannot exhaust the stack of the copy or of
// the writer. No state record comes near this depth.
constexpr int carried_levels = 16;

// `from` copied into `to` down to `levels` levels of objects and arrays.
void carry(json::Value& to, const json::Value& from, json::Document::AllocatorType& allocator, int levels) {
  if (from.IsObject()) {
    to.SetObject();
    if (levels == 0) return;
    for (auto it = from.MemberBegin(); it != from.MemberEnd(); ++it) {
      json::Value name(it->name, allocator);
      json::Value value;
      carry(value, it->value, allocator, levels - 1);
      to.AddMember(name, value, allocator);
    }
  } else if (from.IsArray()) {
    to.SetArray();
    if (levels == 0) return;
    for (const json::Value& element : from.GetArray()) {
      json::Value value;
      carry(value, element, allocator, levels - 1);
      to.PushBack(value, allocator);
    }
  } else {
    to.CopyFrom(from, allocator);
  }
}

// The written state with the document's departure in it: the document's value in place of the
// written one, or the member the document lacks removed.
std::string with_departure(const json::Document& written, const Departure& departure) {
  json::Document copy;
  auto& allocator = copy.GetAllocator();
  copy.CopyFrom(written, allocator);
  json::Value* parent = nullptr;
  json::Value* value = &copy;
  for (std::size_t i = 0; i < departure.steps.size(); ++i) {
    const Step& step = departure.steps[i];
    parent = value;
    if (step.element) {
      // Past the written array's end its last element takes the document's place.
      value = &(*value)[std::min(static_cast<json::SizeType>(step.index), value->Size() - 1)];
    } else if (i == 0) {
      value = &value->MemberBegin()->value;
    } else {
      value = &value->FindMember(step.name.c_str())->value;
    }
  }
  if (departure.found != nullptr) {
    carry(*value, *departure.found, allocator, carried_levels);
  } else if (departure.steps.size() == 1) {
    parent->EraseMember(parent->MemberBegin());
  } else {
    parent->EraseMember(parent->FindMember(departure.steps.back().name.c_str()));
  }
  json::StringBuffer text;
  json::Writer<json::StringBuffer> writer(text);
  copy.Accept(writer);
  return {text.GetString(), text.GetSize()};
}

std::string number_text(const json::Value& number) {
  if (number.IsInt64()) return std::to_string(number.GetInt64());
  if (number.IsUint64()) return std::to_string(number.GetUint64());
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, number.GetDouble());
  return {buffer, written.ptr};
}

// A value as the document holds it, for saying what it is instead of what it should be.
std::string found_text(const json::Value& value) {
  if (value.IsNull()) return "null";
  if (value.IsBool()) return value.GetBool() ? "true" : "false";
  if (value.IsNumber()) return number_text(value);
  if (value.IsString()) return "a string";
  if (value.IsObject()) return "an object";
  return "an array";
}

// The kind the written value is of; whole numbers by the check the reader failed, which tells
// whether it reads a signed or an unsigned integer.
std::string expected_text(const json::Value& value, std::string_view failure) {
  if (is_whole(value)) return std::string(checked_kind(failure).value_or("a whole number"));
  if (value.IsNull()) return "null";
  if (value.IsBool()) return "true or false";
  if (value.IsNumber()) return "a number";
  if (value.IsString()) return "a string";
  if (value.IsObject()) return "an object";
  return "an array";
}

std::string departure_reason(const Departure& departure, std::string_view failure) {
  if (departure.found != nullptr) {
    return subject(departure.steps) + " should be " + expected_text(*departure.expected, failure) + ", not " +
           found_text(*departure.found);
  }
  // Only an empty root lacks the root's member: the reader takes the first, whatever its name.
  if (departure.steps.size() == 1) return "the document is an empty object";
  return subject(departure.steps) + " is missing";
}

// The reason a document that parses fails to read: the first departure from a written state, in
// the reader's order, that makes an otherwise written state fail just as the document did. A
// departure the reader passes over (a member it reads only in older records, or takes when it
// can) fails differently or not at all, and is passed over here too.
std::optional<std::string> departure_refusal(const json::Document& document, const std::string& failure) {
  sdk::DataRef blob;
  if (!fxplug::PluginState().write_to_buffer(blob)) return std::nullopt;
  json::Document written;
  if (!parse(written, states::detail::canonical_json_numbers(blob->view()))) return std::nullopt;

  std::vector<Step> steps;
  std::vector<Departure> departures;
  collect_departures(written, &document, steps, departures);
  for (const Departure& departure : departures) {
    if (read_failure(with_departure(written, departure)) == failure) return departure_reason(departure, failure);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_failure(std::string_view document) {
  try {
    fxplug::PluginState state;
    state.read_from_buffer(sdk::Data::with_bytes(document.data(), document.size()).get());
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  } catch (...) {
    return std::string();
  }
}

std::string refusal_reason(std::string_view document, const std::string& failure) {
  try {
    const std::string text = states::detail::canonical_json_numbers(document);
    json::Document parsed;
    if (auto reason = parse(parsed, text) ? departure_refusal(parsed, failure) : parse_refusal(text)) return *reason;
  } catch (...) {
    // The diagnosis is a courtesy: whatever stops it, the reader's complaint remains.
  }
  return reason_from_failure(failure);
}

}  // namespace morvalen::host
