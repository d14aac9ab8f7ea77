/*
 * Checks PluginState's blob round trip: write_to_buffer produces a pretty-printed JSON root
 * holding a class version and a "render_conf" member identical to the regular state document, and
 * read_from_buffer restores every stored member while rebuilding the whole input space from the
 * host's stream list by id. SupportFlags switches the global ACES and camera support flags for one
 * scope, which decides which list entries exist. Expected results are field maps combining stored
 * paths from the source, the remaining paths from the target, and input.space.* from list_entry.
 * Every broken blob must throw cereal::Exception and leave all fields unchanged.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/Defaults.h"
#include "common/StreamInput.h"
#include "fxplug/effects/PluginState.h"
#include "support/FieldCompare.h"
#include "support/RandomState.h"
#include "support/StateDocuments.h"
#include "support/StateFields.h"
#include "support/StoredFields.h"

namespace morvalen::fxplug {
namespace {

using Json = nlohmann::ordered_json;
using test::field_map;
using test::FieldMap;

// Sets the suite's support flags for the life of the object.
class SupportFlags {
public:
  // The current flags are saved before being overwritten, so the destructor puts back whatever was
  // in force before, even when objects are created in a loop.
  SupportFlags(bool aces, bool camera)
      : aces_(Defaults::is_aces_supported()), camera_(Defaults::is_camera_supported()) {
    Defaults::set_aces_supported(aces);
    Defaults::set_camera_supported(camera);
  }
  ~SupportFlags() {
    Defaults::set_aces_supported(aces_);
    Defaults::set_camera_supported(camera_);
  }

private:
  bool aces_;
  bool camera_;
};

std::string text_of(const sdk::DataRef& blob) { return std::string(blob->view()); }

sdk::DataRef blob_of(const std::string& text) { return sdk::Data::with_bytes(text.data(), text.size()); }

// EXPECT rather than ASSERT lets the helper still return the blob after recording a failure.
sdk::DataRef write(const PluginState& state) {
  sdk::DataRef blob;
  EXPECT_TRUE(state.write_to_buffer(blob));
  EXPECT_NE(blob, nullptr);
  return blob;
}

// The host list's entry for the id under the current flags (its default space when it has none).
_MVLN_StreamSpace_ list_entry(const std::string& id) {
  const StreamInput list;
  return list.get_source_by_index(static_cast<std::uint64_t>(list.get_source_index_by_id(id)));
}

// The leaves of the input space.
FieldMap space_fields(const State& state) {
  FieldMap space;
  for (const auto& [path, value] : field_map(state)) {
    if (path.starts_with("input.space.")) space[path] = value;
  }
  return space;
}

// What reading a blob written from `source` into `target` yields: the stored members from the
// source, the others from the target, and the whole input space from the host's list.
FieldMap expected_after_blob(const State& source, const State& target) {
  // "input.space" is excluded from the stored paths and then overwritten with the list entry's
  // fields. with_entry is a default State whose only relevant part is its space.
  FieldMap expected = test::expected_after_read(source, target, {"input.space"});
  State with_entry;
  with_entry.input.space = list_entry(source.input.space.id);
  for (const auto& [path, value] : space_fields(with_entry)) expected[path] = value;
  return expected;
}

// Starting from a perturbed copy means any member the reader skips keeps a value different from
// the source and shows up in the comparison.
PluginState perturbed_plugin_state(const State& source) {
  PluginState target;
  static_cast<State&>(target) = test::perturbed(source);
  target.grain_options.include = false;  // the grain reader's reset sets it
  return target;
}

TEST(PluginState, DefaultBlobIsThePrettyPrintedStateUnderRenderConf) {
  const SupportFlags flags(false, true);
  const PluginState state;
  const std::string text = text_of(write(state));

  // Four-space indentation, the root "value0" with class version 0, and render_conf at class
  // version 6 are all fixed by this prefix.
  EXPECT_TRUE(
      text.starts_with("{\n    \"value0\": {\n        \"cereal_class_version\": 0,\n        \"render_conf\": {\n"
                       "            \"cereal_class_version\": 6,\n"))
      << text.substr(0, 200);
  EXPECT_TRUE(text.ends_with("\n}")) << "nothing follows the root's closing brace";
  EXPECT_EQ(text.find('\0'), std::string::npos);

  const Json document = Json::parse(text);
  ASSERT_EQ(document.size(), 1u);
  std::vector<std::string> keys;
  // ordered_json keeps member order, so this checks the order of the keys as well as their
  // presence.
  for (const auto& [key, value] : document["value0"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"cereal_class_version", "render_conf"}));
  // "render_conf" is the render state in exactly the form of every other state document.
  EXPECT_EQ(document["value0"]["render_conf"], Json::parse(test::write_state_document(state))["state"]);

  PluginState read = perturbed_plugin_state(state);
  const PluginState target = read;
  read.read_from_buffer(write(state).get());
  EXPECT_TRUE(test::same_fields(field_map(read), expected_after_blob(state, target)));
}

// A fixed seed keeps the random states repeatable. Both flags are on so the ACES and camera
// entries exist, and the last id is absent from the list to exercise the default-space path.
TEST(PluginState, RandomStatesComeBackWithEveryStoredMemberAndTheListsInputSpace) {
  const SupportFlags flags(true, true);
  test::RandomState random(108);
  for (const char* id : {"rec_2020_g22", "cineon_log", "camera", "apple_gamma", "no such space"}) {
    PluginState source;
    static_cast<State&>(source) = random.make();
    source.input.space.id = id;
    PluginState read = perturbed_plugin_state(source);
    const PluginState target = read;
    read.read_from_buffer(write(source).get());
    EXPECT_TRUE(test::same_fields(field_map(read), expected_after_blob(source, target))) << id;
  }
}

TEST(PluginState, InputSpaceIsReexpandedFromTheHostsList) {
  struct Case {
    std::string id;
    bool aces;
    bool camera;
    std::string name;  // of the space read back
    std::int32_t type;
    bool expandable;
  };
  const Case cases[] = {
      {"rec_2020_g22", false, true, "Rec.2020", 0, true}, {"camera", false, true, "Choose Camera", 30, true},
      {"camera", false, false, "Rec.709", 0, false},  // no camera entry: the default space
      {"cineon_log", false, true, "Rec.709", 0, false},   {"cineon_log", true, true, "Cineon Film Log", 0, false},
      {"unknown", true, true, "Rec.709", 0, false},
  };
  for (const Case& c : cases) {
    const SupportFlags flags(c.aces, c.camera);
    PluginState source;
    // The document's own kind, name and flags are replaced by the list's.
    source.input.space.id = c.id;
    source.input.space.name = "written name";
    source.input.space.type = c.type == 30 ? MVLN_StreamSpace_Type_Transform : MVLN_StreamSpace_Type_Camera;
    source.input.space.expandable = !c.expandable;
    source.input.space.transform_func.is_identity = !source.input.space.transform_func.is_identity;

    PluginState read;
    read.read_from_buffer(write(source).get());
    const auto& space = read.input.space;
    EXPECT_EQ(space.name, c.name) << c.id;
    EXPECT_EQ(space.type, c.type) << c.id;
    EXPECT_EQ(space.expandable, c.expandable) << c.id;
    State entry;
    entry.input.space = list_entry(c.id);
    // The whole space is compared, not just the three members checked above.
    EXPECT_TRUE(test::same_fields(space_fields(read), space_fields(entry))) << c.id;
  }
  // The default space itself, in full.
  const SupportFlags flags(false, true);
  PluginState source;
  source.input.space.id = "unknown";
  PluginState read;
  read.read_from_buffer(write(source).get());
  State identity;
  identity.input.space = stream_space_identity();
  EXPECT_TRUE(test::same_fields(space_fields(read), space_fields(identity)));
}

TEST(PluginState, DocumentsOfTheSameContentInAnotherShapeAreReadAllTheSame) {
  const SupportFlags flags(false, true);
  test::RandomState random(1108);
  PluginState source;
  static_cast<State&>(source) = random.make({.special_floats = false, .any_bytes = false, .damage_entries = 2});
  source.input.space.id = "apple_gamma";
  const Json written = Json::parse(text_of(write(source)));

  // One document renames the root, the other reorders the members and adds unknown ones; both must
  // read exactly as the original does.
  Json renamed = Json::object();
  renamed["another root name"] = written["value0"];
  Json reordered = Json::object();
  reordered["value0"]["zz_extra"] = Json::array({1, 2});
  reordered["value0"]["render_conf"] = written["value0"]["render_conf"];
  reordered["value0"]["cereal_class_version"] = 0;
  reordered["value0"]["another"] = "member";

  for (const Json& document : {renamed, reordered}) {
    PluginState read = perturbed_plugin_state(source);
    const PluginState target = read;
    // dump(2) also changes the indentation from the four spaces the writer uses.
    read.read_from_buffer(blob_of(document.dump(2)).get());
    EXPECT_TRUE(test::same_fields(field_map(read), expected_after_blob(source, target)))
        << document.dump().substr(0, 80);
  }
}

// Every broken blob throws and leaves the plug-in state exactly as it was.
TEST(PluginState, BrokenBlobsThrowAndChangeNothing) {
  const SupportFlags flags(false, true);
  test::RandomState random(4108);
  PluginState source;
  static_cast<State&>(source) = random.make({.special_floats = false, .any_bytes = false, .damage_entries = 3});
  source.input.space.id = "rec_2020_g22";
  const std::string good = text_of(write(source));
  const Json document = Json::parse(good);

  // Each edit works on its own copy of the parsed good document and is dumped again with the
  // writer's four-space indentation.
  auto edited = [&](auto&& edit) {
    Json copy = document;
    edit(copy);
    return copy.dump(4);
  };
  struct Case {
    std::string name;
    std::string text;
    std::string message;  // part of the failure's text; empty when any text will do
  };
  const std::vector<Case> cases = {
      {"empty", "", "IsObject()"},
      {"array", "[]", ""},
      {"no first member", "{}", ""},
      {"not JSON", "value0: render_conf", "IsObject()"},
      {"truncated", good.substr(0, good.size() / 2), "IsObject()"},
      {"a preset file", test::write_state_document(source), "provided NVP (render_conf) not found"},
      {"no render_conf", edited([](Json& j) { j["value0"].erase("render_conf"); }), "(render_conf) not found"},
      {"no version", edited([](Json& j) { j["value0"].erase("cereal_class_version"); }),
       "(cereal_class_version) not found"},
      {"no state version", edited([](Json& j) { j["value0"]["render_conf"].erase("cereal_class_version"); }),
       "(cereal_class_version) not found"},
      {"render_conf a number", edited([](Json& j) { j["value0"]["render_conf"] = 5; }), ""},
      {"flag as text", edited([](Json& j) { j["value0"]["render_conf"]["enabled"] = "yes"; }), ""},
      {"hash as text",
       edited([](Json& j) { j["value0"]["render_conf"]["input"]["camera"]["profile"]["id_hash"] = "1"; }), ""},
      {"damage list an object", edited([](Json& j) { j["value0"]["render_conf"]["film_damage"]["damage_types"] = 1; }),
       ""},
      {"float as text", edited([](Json& j) {
         j["value0"]["render_conf"]["film_damage"]["damage_types"][2]["chromaticity"]["max"] = "1";
       }),
       ""},
  };
  for (const Case& c : cases) {
    // Starting from a perturbed state and comparing with its snapshot after the throw shows that
    // no field was assigned before the failure.
    PluginState state = perturbed_plugin_state(source);
    const FieldMap before = field_map(state);
    try {
      state.read_from_buffer(blob_of(c.text).get());
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const cereal::Exception& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << c.name << ": " << failure.what();
    }
    EXPECT_TRUE(test::same_fields(field_map(state), before)) << c.name;
  }

  PluginState state;
  const FieldMap before = field_map(state);
  // A null blob takes the same failure path as a broken one.
  EXPECT_THROW(state.read_from_buffer(nullptr), cereal::Exception) << "a missing blob";
  EXPECT_TRUE(test::same_fields(field_map(state), before));
}

TEST(PluginStateData, HoldsItsOwnCopyOfTheBytes) {
  std::string text = "{\"a\": 1}";
  const sdk::DataRef blob = blob_of(text);
  // Changing the source string after the call leaves the blob unchanged, so with_bytes keeps a
  // copy of its own.
  text[1] = 'X';
  EXPECT_EQ(blob->view(), "{\"a\": 1}");
  EXPECT_EQ(blob->length(), 8u);
  // Zero bytes from a null pointer give a length of 0 and a null bytes().
  EXPECT_EQ(sdk::Data::with_bytes(nullptr, 0)->length(), 0u);
  EXPECT_EQ(sdk::Data::with_bytes(nullptr, 0)->bytes(), nullptr);
}

}  // namespace
}  // namespace morvalen::fxplug
