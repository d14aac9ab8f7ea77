/*
 * Tests for writing and reading the JSON state document. The default state must write byte for
 * byte as the stored golden file, and each versioned type must carry its version key only in its
 * first object. The fixture writes a seeded random `source` and reads the document into a
 * perturbed `target`. A table of document edits then checks which leaves were read, which kept the
 * target's value and which exact error message a failed read throws. Further tests cover partial
 * reads that throw, damage lists matched by position, random round trips and concurrent writers
 * sharing the archive's version table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/FieldCompare.h"
#include "support/RandomState.h"
#include "support/StateDocuments.h"
#include "support/StateFields.h"
#include "support/StoredFields.h"

namespace morvalen {
namespace {

using Json = nlohmann::ordered_json;
using test::expected_after_read;
using test::field_map;
using test::FieldMap;
using test::perturbed;

// The golden document sits under the folder given by the MORVALEN_TEST_SOURCE_DIR definition, so
// the test finds it from any working directory.
std::string golden_path() { return std::string(MORVALEN_TEST_SOURCE_DIR) + "/state/data/default_state.json"; }

// Every pointer is relative to the top-level "state" object, so "" gives the state object itself
// and "/film/iso_index" gives "/state/film/iso_index". The reference can be assigned to change the
// document in place.
Json& node(Json& document, const std::string& pointer) { return document[Json::json_pointer("/state" + pointer)]; }

// Removes the last token from its parent object. For "/film/profile/id_hash" it erases key
// "id_hash" from "/state/film/profile".
void erase(Json& document, const std::string& pointer) {
  const Json::json_pointer target("/state" + pointer);
  document[target.parent_pointer()].erase(target.back());
}

// Reverses the key order of every object except the positional pairs "value0", "value1".
Json reversed(const Json& value) {
  // Arrays keep their element order and only their elements are recursed into, so damage entries
  // stay at their positions.
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(reversed(element));
    return out;
  }
  // Scalars come back unchanged.
  if (!value.is_object()) return value;
  // Objects read by position are marked by a "value0" key. Their member order is kept, since
  // swapping it would change what is read; only their members' own contents are reversed.
  const bool positional = value.contains("value0");
  std::vector<std::pair<std::string, Json>> items;
  for (const auto& [key, member] : value.items()) items.emplace_back(key, reversed(member));
  // `ordered_json` keeps insertion order, so inserting the reversed list turns {"a":1,"b":2} into
  // {"b":2,"a":1}.
  if (!positional) std::reverse(items.begin(), items.end());
  Json out = Json::object();
  for (auto& [key, member] : items) out[key] = std::move(member);
  return out;
}

// Adds an extra key to every object at every depth, so a reader that looks keys up by name must
// ignore it.
void add_unknown_keys(Json& value) {
  if (value.is_array()) {
    for (auto& element : value) add_unknown_keys(element);
  } else if (value.is_object()) {
    for (auto& [key, member] : value.items()) add_unknown_keys(member);
    // Added after the member loop, so the new object is not itself visited. Its "enabled" is text,
    // not a bool, so a read of it would fail with IsBool.
    value["zz_unknown"] = Json{{"value", 1}, {"enabled", "no"}};
  }
}

// Needs an object with at least two members and keeps only the first two, in swapped order. For an
// object read by position this exchanges the values the reader sees.
void swap_members(Json& pair) {
  Json swapped = Json::object();
  auto it = pair.begin();
  const std::string first_key = it.key();
  Json first = *it;
  ++it;
  // The second member is inserted first, so it becomes the first member of the result.
  swapped[it.key()] = *it;
  swapped[first_key] = first;
  pair = swapped;
}

// Fixture shared by the edit tests. The same seed gives the same `source` in every test, and
// `target` is the state documents are read into.
class StateJson : public ::testing::Test {
protected:
  StateJson() {
    // A fixed seed keeps every run and every case on the same values.
    test::RandomState random(2024);
    // NaN, infinities and arbitrary bytes are left out, and exactly three damage entries are made;
    // the damage-list test relies on that count.
    source = random.make({.special_floats = false, .any_bytes = false, .damage_entries = 3});
    // `target` starts from a perturbed copy of `source`, so a leaf that was read and a leaf that
    // kept its old value can be told apart.
    target = perturbed(source);
    target.grain_options.include = false;   // the grain reader's reset sets it
    target.input.developer.include = true;  // an old developer object sets it to false below
  }

  // The state whose written document each test edits and reads.
  State source;
  // Copied into a fresh state before each read, so no case sees another's changes.
  State target;
};

TEST_F(StateJson, DefaultStateIsWrittenAsTheStoredDocument) {
  const std::string golden = test::read_text_file(golden_path());
  // Guards against a missing or unreadable golden file, which would otherwise be compared as empty
  // text.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(test::write_state_document(State{}), golden);

  // Reading into a perturbed default shows that every stored leaf is taken from the document and
  // not left over from the state.
  State read = perturbed(State{});
  test::read_state_document(golden, read);
  EXPECT_TRUE(test::same_fields(field_map(read), expected_after_read(State{}, perturbed(State{}))));
}

TEST_F(StateJson, EveryDocumentCarriesItsOwnVersionKeys) {
  const std::string first = test::write_state_document(source);
  // Writing the same state twice must give the same text, whatever the first write added to the
  // version table.
  EXPECT_EQ(test::write_state_document(source), first);
  const Json document = Json::parse(first);
  // The state's own version key must come first, before any member the version gates.
  EXPECT_EQ(document["state"].begin().key(), "cereal_class_version");
  EXPECT_EQ(document["state"]["cereal_class_version"], 6);

  // Every versioned type carries its key in its first object only.
  const Json& state = document["state"];
  // The archive writes a type's version key only on the first object of that type. For example,
  // "film" carries it, while "print_options.print_media", written later with the same type, does
  // not.
  EXPECT_TRUE(state["film"].contains("cereal_class_version"));
  EXPECT_FALSE(state["print_options"]["print_media"].contains("cereal_class_version"));
  EXPECT_EQ(state["expand"]["blacks"]["cereal_class_version"], 1);
  EXPECT_FALSE(state["expand"]["whites"].contains("cereal_class_version"));
  EXPECT_FALSE(state["film_compression"]["white_point"].contains("cereal_class_version"));
  EXPECT_EQ(state["film_undula"]["exposure"]["cereal_class_version"], 0);
  for (const char* curve : {"contrast", "color"})
    EXPECT_FALSE(state["film_undula"][curve].contains("cereal_class_version"));
  for (const char* curve : {"translate_curve_x", "translate_curve_y", "rotate"}) {
    EXPECT_FALSE(state["gate_weave"][curve].contains("cereal_class_version"));
  }
  // Only element 0 of the damage list has the version key; the later entries share its type.
  EXPECT_EQ(state["film_damage"]["damage_types"][0]["cereal_class_version"], 0);
  EXPECT_FALSE(state["film_damage"]["damage_types"][1].contains("cereal_class_version"));
  EXPECT_FALSE(state["vignette_options"]["position"].contains("cereal_class_version"));
  EXPECT_FALSE(state["input"]["camera"]["profile"].contains("cereal_class_version"));

  // The order in which the state's members are written is pinned down.
  std::vector<std::string> keys;
  for (const auto& [key, value] : state.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"cereal_class_version", "enabled", "input", "film", "expand",
                                            "print_options", "grain_options", "bloom_options", "halation_options",
                                            "vignette_options", "film_undula", "gate_weave", "output", "export_options",
                                            "film_compression", "film_damage"}));

  // A cleared list must still be written, as an empty array rather than a missing key.
  State empty_list = source;
  empty_list.film_damage.damage_types.clear();
  const Json without = Json::parse(test::write_state_document(empty_list));
  EXPECT_EQ(without["state"]["film_damage"]["damage_types"], Json::array());
}

using Edit = std::function<void(Json&, const State& source)>;
using Adjust = std::function<void(FieldMap& expected, const FieldMap& source)>;

// One edit of the written document together with its expected outcome: either a set of leaves left
// unread plus expected-value changes, or the exact failure message.
struct Case {
  Case(std::string case_name, Edit case_edit, std::vector<std::string> case_unread, Adjust case_adjust = nullptr,
       std::string case_error = {})
      : name(std::move(case_name)),
        edit(std::move(case_edit)),
        unread(std::move(case_unread)),
        adjust(std::move(case_adjust)),
        error(std::move(case_error)) {}

  std::string name;
  Edit edit;
  std::vector<std::string> unread;  // leaves that keep the target's value
  Adjust adjust;                    // changes to the expected leaves
  std::string error;                // the exception's message when the read fails
};

// `at` throws on an unknown path, so a misspelt leaf name makes the test fail instead of adding a
// new entry.
void set_text(FieldMap& expected, const std::string& path, const std::string& text) { expected.at(path) = text; }

// Each case edits a fresh parse of the same written document.
std::vector<Case> document_cases() {
  // Builds an edit that sets the version key of the object at `pointer`; "" targets the state's
  // own version.
  auto version = [](const char* pointer, int value) {
    return [pointer, value](Json& d, const State&) { node(d, std::string(pointer) + "/cereal_class_version") = value; };
  };
  auto set = [](const char* pointer, Json value) {
    return [pointer, value](Json& d, const State&) { node(d, pointer) = value; };
  };
  auto remove = [](const char* pointer) { return [pointer](Json& d, const State&) { erase(d, pointer); }; };
  // Start of the message thrown when a named key is missing; the key name and " not found" follow.
  const std::string nvp = "JSON Parsing failed - provided NVP (";
  // Start of the message thrown when a value has the wrong JSON type; the failed type check
  // follows.
  const std::string failed = "rapidjson internal assertion failure: ";

  // Lowering a version leaves the keys added after it unread. With state version 1,
  // "film_compression" and "film_damage" keep the target's values; with version 5, only
  // "film_damage" does.
  return {
      {"as written", [](Json&, const State&) {}, {}},
      {"keys in reverse order", [](Json& d, const State&) { d = reversed(d); }, {}},
      {"unknown keys everywhere", [](Json& d, const State&) { add_unknown_keys(d); }, {}},

      // State
      {"state version 1", version("", 1), {"film_compression", "film_damage"}},
      {"state version 5", version("", 5), {"film_damage"}},
      {"state version key not unsigned",
       set("/cereal_class_version", -1),
       {},
       nullptr,
       failed + "data_.f.flags & kUintFlag"},

      // Input and its records
      {"input version 1",
       version("/input", 1),
       {"input.wb", "input.precision_half", "input.space_active", "input.developer"}},
      {"input version 2", version("/input", 2), {"input.precision_half", "input.space_active", "input.developer"}},
      {"input version 3", version("/input", 3), {"input.space_active", "input.developer"}},
      {"input version 7", version("/input", 7), {"input.developer"}},
      {"input without version",
       remove("/input/cereal_class_version"),
       {},
       nullptr,
       nvp + "cereal_class_version) not found"},
      {"input without space.name", remove("/input/space.name"), {}, nullptr, nvp + "space.name) not found"},
      {"space kind not an integer", set("/input/space.type", 2.5), {}, nullptr, failed + "data_.f.flags & kIntFlag"},
      {"space kind beyond 32 bits",
       set("/input/space.type", 4294967296u),
       {},
       nullptr,
       failed + "data_.f.flags & kIntFlag"},
      {"space id not a string", set("/input/space.id", 5), {}, nullptr, failed + "IsString()"},
      {"flag given as a number", set("/enabled", 1), {}, nullptr, failed + "IsBool()"},
      {"record given as a number", set("/input/wb", 3), {}, nullptr, failed + "IsObject()"},
      {"record given as an array",
       set("/film/compression_impact", Json::array()),
       {},
       nullptr,
       nvp + "value) not found"},
      {"versioned record given as an array",
       set("/input/wb", Json::array()),
       {},
       nullptr,
       nvp + "cereal_class_version) not found"},
      {"developer version 1 with include",
       [](Json& d, const State&) {
         // A version-1 developer object reads "include". `target` has it set to true, so the
         // expected leaf becomes "false".
         node(d, "/input/developer/cereal_class_version") = 1;
         node(d, "/input/developer/include") = false;
       },
       {},
       [](FieldMap& e, const FieldMap&) { set_text(e, "input.developer.include", "false"); }},
      {"developer version 0 without include", version("/input/developer", 0), {}, nullptr, nvp + "include) not found"},
      {"developer version 2 ignores include", set("/input/developer/include", false), {}},

      // Film profiles and Cut
      {"film version 1",
       [](Json& d, const State&) {
         node(d, "/film/cereal_class_version") = 1;
         // Only film's first object carries the version that is read, so version 1 here also
         // leaves "print_media.compensate_paper" unread.
         node(d, "/print_options/print_media/cereal_class_version") = 3;  // a later object: not read
       },
       {"film.compensate_paper", "print_options.print_media.compensate_paper"}},
      {"cut versions of later objects are ignored",
       [](Json& d, const State&) {
         // Version keys on later objects of a type are never read, so even a string or a negative
         // value causes no failure.
         node(d, "/expand/whites/cereal_class_version") = "not a number";
         node(d, "/film_compression/white_point/cereal_class_version") = -4;
       },
       {}},
      {"float given as an integer",
       set("/film/iso_index", 2),
       {},
       [](FieldMap& e, const FieldMap&) { set_text(e, "film.iso_index", "2"); }},
      {"float given as text", set("/film/iso_index", "2"), {}, nullptr, failed + "IsNumber()"},
      {"expand mode not an integer", set("/expand/value.mode", 1.0), {}, nullptr, failed + "data_.f.flags & kIntFlag"},

      // Profile references
      {"profile without its folders",
       [](Json& d, const State&) {
         // Missing or wrongly typed folder keys cause no failure; all three folders keep the
         // target's values.
         erase(d, "/film/profile/local_path");
         node(d, "/film/profile/cache_dir_path") = 5;
         erase(d, "/film/profile/storage_dir_path");
       },
       {"film.profile.local_path", "film.profile.cache_dir_path", "film.profile.storage_dir_path"}},
      {"path hashes are not read", set("/film/profile/path_hash", 1), {}},
      {"profile without id_hash", remove("/film/profile/id_hash"), {}, nullptr, nvp + "id_hash) not found"},
      {"id_hash not unsigned", set("/film/profile/id_hash", -1), {}, nullptr, failed + "data_.f.flags & kUint64Flag"},

      // Print
      {"print version 1",
       version("/print_options", 1),
       {"print_options.cineon_print_space", "print_options.print_media", "print_options.toning"}},
      {"print version 2", version("/print_options", 2), {"print_options.print_media", "print_options.toning"}},
      {"print version 3", version("/print_options", 3), {"print_options.toning"}},
      {"print version 4", version("/print_options", 4), {}},
      {"print model negative",
       set("/print_options/print_model", -1),
       {},
       nullptr,
       failed + "data_.f.flags & kUintFlag"},
      {"blending mode not an integer",
       set("/print_options/color_head/blending/mode", 1.5),
       {},
       nullptr,
       failed + "data_.f.flags & kUintFlag"},

      // Grain: read into a reset record
      {"grain version 1",
       version("/grain_options", 1),
       {"grain_options.resolution_factor", "grain_options.resolution_type", "grain_options.type"}},
      {"grain version 2 ignores type", version("/grain_options", 2), {"grain_options.type"}},
      {"grain scale keeps its bounds",
       set("/grain_options/scale", Json{{"value", 3}, {"min", 0}, {"max", 10}}),
       {},
       [](FieldMap& e, const FieldMap&) { set_text(e, "grain_options.scale.value", "3"); }},
      {"grain type negative", set("/grain_options/type", -2), {}, nullptr, failed + "data_.f.flags & kUintFlag"},

      // Halation, vignette
      {"halation version 1", version("/halation_options", 1), {"halation_options.smoothness"}},
      {"gradient read by position",
       [](Json& d, const State&) {
         Json& gradient = node(d, "/vignette_options/gradient");
         // Renaming the pair to "b" and "a" changes nothing, since the pair is read by position
         // and not by name.
         gradient = Json{{"b", gradient["value0"]}, {"a", gradient["value1"]}};
       },
       {}},
      {"gradient and coord members swapped",
       [](Json& d, const State&) {
         // With both pairs read by position, the swap exchanges gradient size with feather and
         // coord x with y.
         swap_members(node(d, "/vignette_options/gradient"));
         swap_members(node(d, "/vignette_options/position/coord"));
       },
       {},
       [](FieldMap& e, const FieldMap& s) {
         // Each of value, min and max is exchanged between size and feather, using the source's
         // values.
         for (const char* part : {".value", ".min", ".max"}) {
           const std::string size = std::string("vignette_options.gradient.size") + part;
           const std::string feather = std::string("vignette_options.gradient.feather") + part;
           e.at(size) = s.at(feather);
           e.at(feather) = s.at(size);
         }
         e.at("vignette_options.position.coord.x") = s.at("vignette_options.position.coord.y");
         e.at("vignette_options.position.coord.y") = s.at("vignette_options.position.coord.x");
       }},

      // Fluctuation and gate weave
      {"later time curve versions are ignored", set("/film_undula/contrast/cereal_class_version", 7), {}},
      {"first time curve without version",
       remove("/film_undula/exposure/cereal_class_version"),
       {},
       nullptr,
       nvp + "cereal_class_version) not found"},
      {"fluctuation version does not gate keys", version("/film_undula", 0), {}},
      {"gate weave without a curve", remove("/gate_weave/rotate"), {}, nullptr, nvp + "rotate) not found"},
      {"period not an integer", set("/film_undula/period", 1.0), {}, nullptr, failed + "data_.f.flags & kIntFlag"},

      // Output and export
      {"output version 1", version("/output", 1), {"output.space_active", "output.clipping_colors"}},
      {"output version 2", version("/output", 2), {"output.clipping_colors"}},
      {"false colours version 1", version("/output/false_colors", 1), {"output.false_colors.scale_enabled"}},
      {"export version 2",
       version("/export_options", 2),
       {"export_options.enabled.film_damage", "export_options.enabled.film_compression",
        "export_options.enabled.developer"}},
      {"export resolution outside the names",
       set("/export_options/options.resolution", 5),
       {},
       [](FieldMap& e, const FieldMap&) { set_text(e, "export_options.options.resolution", "5"); }},
      {"export resolution not an integer",
       set("/export_options/options.resolution", true),
       {},
       nullptr,
       failed + "data_.f.flags & kIntFlag"},

      // Film damage
      {"film damage without period_jitter",
       remove("/film_damage/period_jitter"),
       {},
       [](FieldMap& e, const FieldMap&) { set_text(e, "film_damage.period_jitter", "false"); }},
      {"film damage period_jitter a number",
       set("/film_damage/period_jitter", 1),
       {},
       [](FieldMap& e, const FieldMap&) { set_text(e, "film_damage.period_jitter", "false"); }},
      {"damage types not an array",
       set("/film_damage/damage_types", Json::object()),
       {},
       nullptr,
       failed + "IsArray()"},
      {"damage types a number", set("/film_damage/damage_types", 5), {}, nullptr, failed + "IsObject()"},
      {"damage type a number", set("/film_damage/damage_types/1", 5), {}, nullptr, failed + "IsObject()"},
      {"damage name not a string", set("/film_damage/damage_types/2/name", true), {}, nullptr, failed + "IsString()"},
      {"first damage type without version",
       remove("/film_damage/damage_types/0/cereal_class_version"),
       {},
       nullptr,
       nvp + "cereal_class_version) not found"},
  };
}

// Runs every document case and checks either the exact failure message or every leaf of the read
// state.
TEST_F(StateJson, VersionGatesMissingKeysAndWrongTypes) {
  const std::string written = test::write_state_document(source);
  const FieldMap source_fields = field_map(source);
  for (const Case& c : document_cases()) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the same written text, so no edit leaks into the next case.
    Json document = Json::parse(written);
    c.edit(document, source);
    // A fresh copy of `target` for each case, so the perturbed values detect unread leaves.
    State read = target;
    try {
      // Written with four-space indenting, so reading does not depend on the compact form used
      // elsewhere.
      test::read_state_document(document.dump(4), read);
      EXPECT_TRUE(c.error.empty()) << "read without the failure " << c.error;
    } catch (const cereal::Exception& failure) {
      EXPECT_EQ(failure.what(), c.error);
      continue;
    }
    // The expected leaves come from `source`, except the case's unread leaves, which keep
    // `target`'s values; `adjust` then changes single leaves.
    FieldMap expected = expected_after_read(source, target, c.unread);
    if (c.adjust) c.adjust(expected, source_fields);
    EXPECT_TRUE(test::same_fields(field_map(read), expected));
  }
}

// A read that throws partway keeps every leaf read before the failure; later leaves keep the
// target's values.
TEST_F(StateJson, AFailedReadKeepsWhatItReadBeforeTheFailure) {
  Json document = Json::parse(test::write_state_document(source));
  // A number where "output.opacity" expects an object makes the read throw partway through the
  // output.
  node(document, "/output/opacity") = 5;
  State read = target;
  // The exception type is checked, not its message.
  EXPECT_THROW(test::read_state_document(document.dump(), read), cereal::RapidJSONException);
  // Written before "output": the records up to the gate weave, and the output's false colours.
  FieldMap expected = expected_after_read(source, target,
                                          {"output.opacity", "output.space_active", "output.clipping_colors",
                                           "export_options", "film_compression", "film_damage"});
  EXPECT_TRUE(test::same_fields(field_map(read), expected));
}

TEST_F(StateJson, DamageEntriesAreMatchedByPosition) {
  struct ListCase {
    const char* name;
    int source_entries;
    bool swap_first_two;
  };
  // Documents with 0, 2 and 5 entries are read into the target's 3, plus a case that swaps the
  // first two of three.
  for (const ListCase c : {ListCase{"empty", 0, false}, ListCase{"fewer", 2, false}, ListCase{"more", 5, false},
                           ListCase{"swapped", 3, true}}) {
    SCOPED_TRACE(c.name);
    // Reseeded for each case, so the written states differ only in their number of damage entries.
    test::RandomState random(77);
    const State written =
        random.make({.special_floats = false, .any_bytes = false, .damage_entries = c.source_entries});
    Json document = Json::parse(test::write_state_document(written));
    State from = written;
    if (c.swap_first_two) {
      Json& list = node(document, "/film_damage/damage_types");
      // Swapping moves the version key off element 0; the next line puts one back.
      std::swap(list[0], list[1]);
      list[0]["cereal_class_version"] = 0;  // the version stands in the first element read
      // The expected state swaps the same two entries.
      std::swap(from.film_damage.damage_types[0], from.film_damage.damage_types[1]);
      // The further members of an entry stay with its position in the target.
      for (int i = 0; i < 2; ++i) {
        // Copies into each swapped position the intensity and canvas size that position had in the
        // written state.
        auto& entry = from.film_damage.damage_types[i];
        const auto& kept = written.film_damage.damage_types[i];
        entry.intensity = kept.intensity;
        entry.canvas_size = kept.canvas_size;
      }
    }
    // The read must end with the document's entry count, not the target's.
    State read = target;  // three entries with their own further members
    test::read_state_document(document.dump(), read);
    // The list takes the document's length. For example, "fewer" reads 2 entries into a 3-entry
    // target and ends with 2.
    EXPECT_EQ(read.film_damage.damage_types.size(), static_cast<std::size_t>(c.source_entries));
    EXPECT_TRUE(test::same_fields(field_map(read), expected_after_read(from, target)));
  }
}

// Round trips 200 random states through the document into default states and compares every stored
// member.
TEST(StateJsonRoundTrip, RandomStatesComeBackWithEveryStoredMember) {
  test::RandomState random(99);
  for (int round = 0; round < 200; ++round) {
    // Unlike the fixture, special floats and arbitrary bytes are allowed here.
    const State written = random.make();  // NaN, infinities, -0 and any bytes included
    const std::string text = test::write_state_document(written);
    State read;
    test::read_state_document(text, read);
    // Stops at the first mismatch and prints the document that caused it.
    ASSERT_TRUE(test::same_fields(field_map(read), expected_after_read(written, State{}))) << text;
  }
}

// A versioned record without a registered version: writing it adds it to the process-wide table.
template <int N>
struct Unregistered {
  // Each N gives a distinct type, so each instantiation is a new entry in the version table.
  int value = N;
  // The version parameter makes cereal treat the type as versioned, so a version key is written
  // for it.
  template <class Archive>
  void serialize(Archive& archive, std::uint32_t) {
    archive(CEREAL_NVP(value));
  }
};

// Writes one object of each type `Unregistered<0>` … `Unregistered<N-1>`, in order, into one
// archive.
template <int... N>
std::string write_unregistered(std::integer_sequence<int, N...>) {
  // The archive sits in an inner scope, so it is destroyed and closes the JSON before the text is
  // taken.
  std::ostringstream out;
  {
    // Uses the same archive options as the state writer.
    cereal::JSONOutputArchive archive(out, states::json_archive_options());
    (archive(Unregistered<N>{}), ...);
  }
  // The whole document, closed by the archive's destructor.
  return out.str();
}

// Eight threads first add the same 64 new types at the same time, then eight threads write the
// default state concurrently.
TEST(StateJsonWriters, ConcurrentWritersShareTheVersionTable) {
  // Several threads register new types at the same time: the table is locked.
  std::vector<std::future<std::string>> registering;
  // Each thread writes all 64 types, so the threads race to add the same entries.
  for (int t = 0; t < 8; ++t) {
    registering.push_back(
        std::async(std::launch::async, [] { return write_unregistered(std::make_integer_sequence<int, 64>{}); }));
  }
  // `get` waits for the thread and rethrows anything it threw.
  const std::string first = registering[0].get();
  // Every thread's text must match the first, so concurrent registration changes no output.
  for (std::size_t t = 1; t < registering.size(); ++t) EXPECT_EQ(registering[t].get(), first);

  // Read once before the threads start and shared read-only by all of them.
  const std::string golden = test::read_text_file(golden_path());
  std::vector<std::future<bool>> writers;
  for (int t = 0; t < 8; ++t) {
    writers.push_back(std::async(std::launch::async, [&golden] {
      bool same = true;
      // After the first mismatch `&&` skips the remaining writes in that thread.
      for (int i = 0; i < 40; ++i) same = same && test::write_state_document(State{}) == golden;
      return same;
    }));
  }
  // Each of the eight threads must have matched the golden text on all 40 writes.
  for (auto& writer : writers) EXPECT_TRUE(writer.get());
}

}  // namespace
}  // namespace morvalen
