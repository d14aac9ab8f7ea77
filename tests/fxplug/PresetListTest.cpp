/*
 * Tests preset lists read from JSON. Each list is written with the cereal JSON archive options of
 * the render state and read back through detail::read_profile_list, which fills the presets, the
 * default id and the id index that find_profile searches. Every failed read must leave a fully
 * emptied list and error 400. A fixture points the plug-in bundle path at a temporary folder to
 * check where list files are looked up and how load_profile_list reports paths and missing files
 * on standard output. A last test checks that the lists shipped in the test bundle are consistent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "common/posix/Bundle.h"
#include "fxplug/presets/PresetLists.h"
#include "state/StateStream.h"
#include "support/TempDir.h"

namespace morvalen::states {
namespace {

using Json = nlohmann::ordered_json;

// Only the period and the exposure impact value are set, which is enough to tell presets apart
// after a read.
FilmUndulaProfileItem undula_preset(std::string name, std::string id, int period, float exposure) {
  FilmUndulaProfileItem item{std::move(name), std::move(id), {}};
  item.profile.period = period;
  item.profile.exposure.impact.value = exposure;
  return item;
}

// Revision 4 and default id "two" differ from an empty list's revision 1 and empty default, so a
// read that resets them is visible.
FilmUndulaProfileList three_presets() {
  FilmUndulaProfileList list;
  list.revision = 4;
  list.default_id = "two";
  list.profiles = {undula_preset("One", "one", 2, 5), undula_preset("Two", "two", 3, 15),
                   undula_preset("Three", "three", 4, 45)};
  return list;
}

// The document the plug-in reads: the list under its group key, written by the JSON writer of
// the render state (class versions on first occurrences).
template <class List>
std::string document_of(const List& list, const char* root_key = List::list_group) {
  // The archive is scoped because cereal closes the JSON object when the archive is destroyed, and
  // only then is the text complete.
  std::ostringstream out;
  {
    cereal::JSONOutputArchive archive(out, json_archive_options());
    archive(cereal::make_nvp(root_key, list));
  }
  return out.str();
}

FilmUndulaProfileList read(const std::string& text, Error* error = nullptr) {
  FilmUndulaProfileList list = three_presets();  // a read replaces whatever the list held
  std::istringstream in(text);
  // The list starts out full so that expect_empty can show that a failed read clears it rather
  // than leaving the old presets.
  const Error result = detail::read_profile_list(in, list);
  // error is optional; a caller that only wants the list passes nothing.
  if (error != nullptr) *error = result;
  return list;
}

// The state every failed read must leave: no presets and no index, an empty default, and name,
// group and revision back at film_undula, film and 1.
void expect_empty(const FilmUndulaProfileList& list) {
  EXPECT_TRUE(list.profiles.empty());
  EXPECT_TRUE(list.index_.empty());
  EXPECT_EQ(list.default_id, "");
  EXPECT_EQ(list.name, "film_undula");
  EXPECT_EQ(list.group_name, "film");
  EXPECT_EQ(list.revision, 1);
  EXPECT_FALSE(list.find_profile("two").has_value());
}

TEST(PresetList, ReadsTheListUnderItsGroupAndIndexesEveryPreset) {
  Error error;
  const auto list = read(document_of(three_presets()), &error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(list.revision, 4);
  EXPECT_EQ(list.default_id, "two");
  ASSERT_EQ(list.profiles.size(), 3u);
  EXPECT_EQ(list.profiles[2].name, "Three");
  EXPECT_EQ(list.profiles[2].profile.period, 4);
  EXPECT_EQ(list.profiles[2].profile.exposure.impact.value, 45.0f);
  EXPECT_EQ(list.index_.size(), 3u);
  const auto found = list.find_profile("two");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, "Two");
  EXPECT_EQ(found->profile.period, 3);
  // find_profile returns a preset for an indexed id, and otherwise an error whose value is 502.
  const auto missing = list.find_profile("four");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().value(), 502);
}

TEST(PresetList, FindsMembersByNameInAnyOrder) {
  // ordered_json keeps insertion order, so copying from rbegin to rend really reverses the members
  // in the dumped text, and the added member beside the group must be ignored.
  Json document = Json::parse(document_of(three_presets()));
  Json reordered;
  auto& source = document["film"];
  for (auto member = source.rbegin(); member != source.rend(); ++member) {
    reordered["film"][member.key()] = member.value();
  }
  reordered["other"] = "members beside the group are not read";
  const auto list = read(reordered.dump());
  EXPECT_EQ(list.profiles.size(), 3u);
  EXPECT_EQ(list.default_id, "two");
}

// A damaged, cut-short or incomplete file leaves no presets, no default and no index: never a
// half-read list whose index or pop-up points at presets that were not read.
TEST(PresetList, ADamagedDocumentLeavesAnEmptyList) {
  const std::string good = document_of(three_presets());
  // without removes a member from the second preset's profile, and with overwrites one in the
  // third preset.
  const auto without = [&good](const char* member) {
    Json document = Json::parse(good);
    document["film"]["profiles"][1]["profile"].erase(member);
    return document.dump();
  };
  const auto with = [&good](const char* member, Json value) {
    Json document = Json::parse(good);
    document["film"]["profiles"][2]["profile"][member] = std::move(value);
    return document.dump();
  };
  // last_preset is where the third name starts, so keeping 10 more characters cuts the text inside
  // that preset.
  const std::size_t last_preset = good.rfind("\"Three\"");
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"root key is the list name", document_of(three_presets(), "film_undula")},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"cut inside the last preset", good.substr(0, last_preset + 10)},
      {"a preset without a member", without("length")},
      {"a value of the wrong type", with("period", "three")},
      {"presets that are no array",
       [&good] {
         Json document = Json::parse(good);
         document["film"]["profiles"] = 5;
         return document.dump();
       }()},
      {"no class version",
       [&good] {
         Json document = Json::parse(good);
         document["film"].erase("cereal_class_version");
         return document.dump();
       }()},
      {"not JSON", "<profiles/>"},
      {"empty", ""},
  };
  // Every case, whatever step of parsing fails, must give error 400 and a fully emptied list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Error error;
    const auto list = read(c.text, &error);
    EXPECT_EQ(error.value(), 400);
    expect_empty(list);
  }
}

// With the third preset also using id "two", two presets share an id; the index keeps two entries
// and points at the later preset.
TEST(PresetList, IndexesTheLaterOfTwoPresetsWithOneId) {
  auto presets = three_presets();
  presets.profiles[2].id = "two";
  const auto list = read(document_of(presets));
  EXPECT_EQ(list.index_.size(), 2u);
  EXPECT_EQ(list.find_profile("two")->name, "Three");
}

// The empty string is treated as an ordinary key, so the empty default id finds the first preset.
TEST(PresetList, AnEmptyDefaultIdMatchesAPresetWithAnEmptyId) {
  auto presets = three_presets();
  presets.default_id = "";
  presets.profiles[0].id = "";
  const auto list = read(document_of(presets));
  const auto found = list.find_profile(list.default_id);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, "One");
}

class PresetListFile : public testing::Test {
protected:
  // Clearing the bundle path keeps this test's temporary folder out of later tests.
  void TearDown() override { posix::set_plugin_bundle_path(""); }
  test::TempDir dir;
};

TEST_F(PresetListFile, LiesInTheBundleUnderTheListNameWhateverTheFileSays) {
  posix::set_plugin_bundle_path(dir.path().string());
  // The path is built from the bundle root, Contents/Resources/profiles, the type's list name and
  // index_film.json.
  const std::string path = detail::profile_list_path<FilmUndulaProfileList>();
  EXPECT_EQ(path, dir.path().string() + "/Contents/Resources/profiles/film_undula/index_film.json");
  EXPECT_EQ(detail::profile_list_path<GateWeaveProfileList>(),
            dir.path().string() + "/Contents/Resources/profiles/gate_weave/index_film.json");

  auto presets = three_presets();
  // The file carries another name and group; the read takes the name from the file, while the path
  // is still computed from the type.
  presets.name = "renamed";
  presets.group_name = "other";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << document_of(presets);
  FilmUndulaProfileList list;
  // load_profile_list prints ">>>> " and the path before reading, and the captured output is
  // compared exactly.
  testing::internal::CaptureStdout();
  const Error error = detail::load_profile_list(path, list);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), ">>>> " + path + "\n");
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(list.name, "renamed");
  EXPECT_EQ(list.profiles.size(), 3u);
  EXPECT_EQ(detail::profile_list_path<FilmUndulaProfileList>(), path) << "the path comes from the constants";
}

TEST_F(PresetListFile, AMissingFileIsToldOnStandardOutputAndGivesAnEmptyList) {
  const std::string path = dir / "index_film.json";
  FilmUndulaProfileList list = three_presets();
  // The index is filled first so that the test shows a missing file clears it too.
  list.build_index();
  testing::internal::CaptureStdout();
  const Error error = detail::load_profile_list(path, list);
  // A missing file adds a second line, NOT FOUND followed directly by the path, and returns 505.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), ">>>> " + path + "\n>>>> NOT FOUND" + path + "\n");
  EXPECT_EQ(error.value(), 505);
  expect_empty(list);
}

// A pipe or a device where the list should be is neither opened for reading nor read without
// end: it counts as missing.
TEST_F(PresetListFile, APipeOrADeviceCountsAsMissing) {
  const std::string pipe = dir / "index_film.json";
  // mkfifo puts a named pipe under the list name; opening it for reading would block without a
  // writer, and /dev/zero never reaches end of file.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {pipe, std::string("/dev/zero")}) {
    FilmUndulaProfileList list = three_presets();
    testing::internal::CaptureStdout();
    const Error error = detail::load_profile_list(path, list);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ">>>> " + path + "\n>>>> NOT FOUND" + path + "\n");
    EXPECT_EQ(error.value(), 505);
    expect_empty(list);
  }
}

// The lists the bundle carries: every preset within its slider range, the default indexed, and
// the presets ordered from the gentlest to the strongest as their names say.
TEST_F(PresetListFile, TheBundleListsHoldSensiblePresets) {
  // The macro names the bundle folder whose shipped lists are checked.
  posix::set_plugin_bundle_path(MORVALEN_TEST_BUNDLE_DIR);
  // A range must have min strictly below max and hold its value inclusively; for example, min 0,
  // max 100 and value 100 pass, while min 5 and max 5 fail.
  const auto in_range = [](const Limits& limits) {
    return limits.min < limits.max && limits.value >= limits.min && limits.value <= limits.max;
  };
  FilmUndulaProfileList undula;
  // The load's path lines are captured and thrown away so that they do not clutter the test
  // output.
  testing::internal::CaptureStdout();
  ASSERT_FALSE(detail::load_profile_list(detail::profile_list_path<FilmUndulaProfileList>(), undula));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(undula.profiles.size(), 3u);
  EXPECT_EQ(undula.index_.size(), 3u) << "ids are unique";
  EXPECT_TRUE(undula.find_profile(undula.default_id).has_value());
  EXPECT_EQ(undula.profiles[0].id, "gentle");
  EXPECT_EQ(undula.profiles[1].id, "medium");
  EXPECT_EQ(undula.profiles[2].id, "strong");
  // Each preset after the first must exceed the previous one on every impact value, and its period
  // must be no longer.
  for (std::size_t i = 0; i < undula.profiles.size(); ++i) {
    const auto& p = undula.profiles[i].profile;
    SCOPED_TRACE(undula.profiles[i].name);
    EXPECT_FALSE(undula.profiles[i].name.empty());
    EXPECT_GE(p.period, 1);
    EXPECT_LE(p.period, 120);
    EXPECT_TRUE(in_range(p.exposure.impact) && in_range(p.contrast.impact) && in_range(p.color.impact) &&
                in_range(p.impact));
    if (i == 0) continue;
    const auto& gentler = undula.profiles[i - 1].profile;
    EXPECT_GT(p.exposure.impact.value, gentler.exposure.impact.value);
    EXPECT_GT(p.contrast.impact.value, gentler.contrast.impact.value);
    EXPECT_GT(p.color.impact.value, gentler.color.impact.value);
    EXPECT_LE(p.period, gentler.period) << "stronger fluctuation moves faster";
  }

  GateWeaveProfileList weave;
  testing::internal::CaptureStdout();
  ASSERT_FALSE(detail::load_profile_list(detail::profile_list_path<GateWeaveProfileList>(), weave));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(weave.profiles.size(), 3u);
  EXPECT_EQ(weave.index_.size(), 3u);
  EXPECT_TRUE(weave.find_profile(weave.default_id).has_value());
  EXPECT_EQ(weave.profiles[0].id, "steady");
  EXPECT_EQ(weave.profiles[1].id, "projector");
  EXPECT_EQ(weave.profiles[2].id, "handheld");
  // The weave presets are checked the same way, with the translation and rotation impacts rising
  // in order; their periods are not compared with each other.
  for (std::size_t i = 0; i < weave.profiles.size(); ++i) {
    const auto& p = weave.profiles[i].profile;
    SCOPED_TRACE(weave.profiles[i].name);
    EXPECT_GE(p.period, 1);
    EXPECT_LE(p.period, 120);
    EXPECT_TRUE(p.auto_zoom) << "the weave never shows the frame's edge";
    EXPECT_TRUE(in_range(p.translate_curve_x.impact) && in_range(p.translate_curve_y.impact) &&
                in_range(p.rotate.impact) && in_range(p.impact));
    if (i == 0) continue;
    const auto& calmer = weave.profiles[i - 1].profile;
    EXPECT_GT(p.translate_curve_x.impact.value, calmer.translate_curve_x.impact.value);
    EXPECT_GT(p.translate_curve_y.impact.value, calmer.translate_curve_y.impact.value);
    EXPECT_GT(p.rotate.impact.value, calmer.rotate.impact.value);
  }
}

}  // namespace
}  // namespace morvalen::states
