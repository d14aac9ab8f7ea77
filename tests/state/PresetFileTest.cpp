/*
 * Tests how a State resolves its film, print and camera profile references against a user's
 * databases, and how store and restore write and read a preset. The fixture builds a temporary
 * user library with film profiles "kodak" and "fuji", camera profiles "arri" and "red", and an
 * empty print catalogue. Each update_*_profile resolves one reference, and update runs all of them
 * and reports the first failure. store writes a resolved copy under a "state" member and leaves
 * the state itself unchanged. restore needs a list of input spaces, re-expands the space, resolves
 * the references and changes nothing when it fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/Defaults.h"
#include "common/SimpleSingleton.h"
#include "common/StreamInput.h"
#include "common/StringHash.h"
#include "platform/User.h"
#include "state/Names.h"
#include "support/FieldCompare.h"
#include "support/LutFile.h"
#include "support/RandomState.h"
#include "support/ScopedEnv.h"
#include "support/StateDocuments.h"
#include "support/StateFields.h"
#include "support/StoredFields.h"
#include "support/TempHome.h"

namespace morvalen {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::field_map;
using test::FieldMap;
using PrintList = Settings::Main::Print::film_print_list;

// Used both as the storage folder name under the data home and as the User id, so the User built
// from it finds the library written here.
constexpr const char* app_id = "com.example.morvalen.presets";

common::profile::ProfileInfo film_record(const std::string& id) { return test::catalogue_record("film", id); }

// Camera records are built by hand because they also carry vendor, model and format ids.
camera::ProfileInfo camera_record(const std::string& id) {
  camera::ProfileInfo record;
  record.id = id;
  record.caption = "caption " + id;
  record.revision = 1;
  record.local_path = test::library_lut_path("camera", id, ".clut");
  record.is_published = true;
  record.vendor_id = "arri";
  record.model_id = "alexa";
  record.format_id = "format-" + id;  // one profile per vendor, model and format
  return record;
}

// A user library with film profiles "kodak" (its LUT file present) and "fuji" (its LUT file
// missing), camera profiles "arri" (present) and "red" (missing), and an empty print catalogue.
class PresetFile : public ::testing::Test {
protected:
  PresetFile() : no_test_mode_("MORVALEN_TEST_MODE_PROFILES", std::nullopt) {
    storage_ = home_.data_home() + "/" + app_id;
    fs::create_directories(storage_);
    {
      platform::film::ProfileStorage films(storage_, false);
      // add returns true on failure, so each EXPECT_FALSE requires the record to be written.
      for (const char* id : {"kodak", "fuji"}) EXPECT_FALSE(films.add(film_record(id), false)) << id;
      platform::camera::ProfileStorage cameras(storage_, false);
      for (const char* id : {"arri", "red"}) EXPECT_FALSE(cameras.add(camera_record(id), false)) << id;
      // Constructed with nothing added, this leaves an empty print catalogue in the storage.
      platform::print::ProfileStorage prints(storage_, false);
    }
    // Only kodak and arri get LUT files, so fuji and red resolve with is_exist false.
    test::touch_lut(storage_, film_record("kodak").local_path);
    test::touch_lut(storage_, camera_record("arri").local_path);
    user_ = std::make_shared<platform::User>(app_id, 12);
  }
  // Reloads the process-wide print list because PrintReferenceComesFromThePrintList adds a print
  // to it.
  ~PresetFile() override { SimpleSingleton<PrintList>::Instance().reload(); }

  const platform::User& user() const { return *user_; }

  // A state naming the given profiles, with the print stage on and a non-camera input space.
  static State naming(const std::string& film, const std::string& print, const std::string& camera) {
    State state;
    state.film.profile.id = film;
    state.print_options.enabled = true;
    state.print_options.print_media.profile.id = print;
    state.input.camera.profile.id = camera;
    // A non-camera space id; without select_camera_space the camera reference is not resolved.
    state.input.space.id = "rec_2020_g22";
    return state;
  }

  static void select_camera_space(State& state) {
    state.input.space.type = MVLN_StreamSpace_Type_Camera;
    state.input.space.id = "camera";
  }

  std::string film_path(const std::string& id) const { return film_record(id).local_path; }
  std::string camera_path(const std::string& id) const { return camera_record(id).local_path; }

  test::TempHome home_;
  test::ScopedEnv no_test_mode_;
  std::string storage_;
  std::shared_ptr<platform::User> user_;
};

// The reference's members as one text, for table comparisons.
std::string describe(const states::CLutFile& r) {
  return r.id + " | exist " + std::to_string(r.is_exist) + " | normalize " + std::to_string(r.normalize) + " | hash " +
         std::to_string(r.id_hash) + " | " + r.local_path + " | " + r.cache_dir_path + " | " + r.storage_dir_path;
}

// Builds a reference with every member given, for the expected columns of the case tables.
states::CLutFile reference(const std::string& id, bool exist, bool normalize, std::uint64_t hash,
                           const std::string& local_path, const std::string& cache, const std::string& storage) {
  states::CLutFile r;
  r.id = id;
  r.is_exist = exist;
  r.normalize = normalize;
  r.id_hash = hash;
  r.local_path = local_path;
  r.cache_dir_path = cache;
  r.storage_dir_path = storage;
  return r;
}

// A reference holding something in every member, to show what re-resolution overwrites.
states::CLutFile stale(const std::string& id) {
  // The hash 42 and the /old paths are markers: any of them left in a result shows a member that
  // resolution did not touch.
  return reference(id, true, false, 42, "/old/path", "/old/cache", "/old/storage");
}

TEST_F(PresetFile, FilmReferenceComesFromTheFilmDatabase) {
  // Resolved film references get their cache folder at LUTs/film/cache under the storage, and the
  // storage itself as storage_dir_path.
  const std::string cache = storage_ + "/LUTs/film/cache";
  struct Case {
    std::string id;
    int code;
    std::string message;
    states::CLutFile expected;
  };
  // fuji is found in the database but its LUT file is missing, so only is_exist differs from
  // kodak. normalize is false in both.
  const Case cases[] = {
      {"kodak", 0, "OK", reference("kodak", true, false, string_hash("kodak"), film_path("kodak"), cache, storage_)},
      {"fuji", 0, "OK", reference("fuji", false, false, string_hash("fuji"), film_path("fuji"), cache, storage_)},
      // Not in the database: the folders are set, everything else stays.
      {"agfa", 502, "Film profile has not been found...",
       reference("agfa", true, false, 42, "/old/path", cache, storage_)},
  };
  for (const Case& c : cases) {
    State state;
    state.film.profile = stale(c.id);
    state.film.profile.id_hash = 42;
    // On success the Error holds 0 and the message "OK". An unknown id gives 502 and sets only the
    // two folder paths.
    const Error result = state.update_film_profile(c.id, user());
    EXPECT_EQ(result.value(), c.code) << c.id;
    EXPECT_EQ(result.message(), c.message) << c.id;
    EXPECT_EQ(describe(state.film.profile), describe(c.expected));
  }
}

TEST_F(PresetFile, PrintReferenceComesFromThePrintList) {
  // A film record serves as the print record; only its local_path is replaced.
  common::profile::ProfileInfo catalogue_print = film_record("user-print");
  catalogue_print.local_path = "/LUTs/print/user.mlut";
  // update_print_profile looks prints up in this singleton; the fixture's destructor removes the
  // print again.
  SimpleSingleton<PrintList>::Instance().add(catalogue_print);

  // Built-in prints resolve to the hash of the empty id, empty paths, is_exist false and normalize
  // true, not to values taken from their id.
  const std::uint64_t empty_hash = string_hash("");
  struct Case {
    bool enabled;
    std::string id;
    states::CLutFile expected;
    bool compensate_paper, film_normalize, cineon_print_space;
  };
  const states::CLutFile unchanged = stale("x");
  // The last three columns are the print's settings copied into the state. For example,
  // cineon:film-log gives compensate_paper true, film normalize false and cineon_print_space true,
  // matching its list entry.
  const Case cases[] = {
      {true, "cineon:film-log", reference("cineon:film-log", false, true, empty_hash, "", "", ""), true, false, true},
      {true, "linear", reference("linear", false, true, empty_hash, "", "", ""), false, true, false},
      {true, "kodak:endura-glossy:paper", reference("kodak:endura-glossy:paper", false, true, empty_hash, "", "", ""),
       false, false, false},
      {true, "user-print",
       reference("user-print", true, false, string_hash("user-print"), "/LUTs/print/user.mlut",
                 storage_ + "/LUTs/print/cache", storage_),
       true, false, false},
      // Not in the list: only the existence flag is cleared.
      {true, "x", reference("x", false, false, 42, "/old/path", "/old/cache", "/old/storage"), true, true, true},
      // Print stage off: the reference stays, the settings are those of "linear".
      {false, "x", unchanged, false, true, false},
      {false, "cineon:film-log",
       reference("cineon:film-log", true, false, 42, "/old/path", "/old/cache", "/old/storage"), false, true, false},
  };
  for (const Case& c : cases) {
    State state;
    state.print_options.enabled = c.enabled;
    state.print_options.print_media.profile = stale(c.id);
    state.print_options.print_media.profile.id_hash = 42;
    // All three settings start true, so each case shows which ones resolution overwrote.
    state.film.compensate_paper = true;
    state.film.profile.normalize = true;
    state.print_options.cineon_print_space = true;
    // Even an unknown print id gives no error, unlike the film and camera lookups.
    EXPECT_FALSE(state.update_print_profile(c.id, user())) << c.id;
    EXPECT_EQ(describe(state.print_options.print_media.profile), describe(c.expected)) << c.enabled;
    EXPECT_EQ(state.film.compensate_paper, c.compensate_paper) << c.id;
    EXPECT_EQ(state.film.profile.normalize, c.film_normalize) << c.id;
    EXPECT_EQ(state.print_options.cineon_print_space, c.cineon_print_space) << c.id;
  }
}

TEST_F(PresetFile, CameraReferenceIsResolvedOnlyForTheCameraInputSpace) {
  const std::string cache = storage_ + "/LUTs/camera/cache";
  const std::string arri = camera_path("arri");

  State camera = naming("", "", "arri");
  select_camera_space(camera);
  // Starting disabled shows that a successful camera resolution turns the camera on and film
  // compression off.
  camera.input.camera.enabled = false;
  camera.input.camera.profile = stale("arri");
  EXPECT_FALSE(camera.update_camera_profile("arri", user(), nullptr));
  EXPECT_EQ(describe(camera.input.camera.profile),
            describe(reference("arri", true, false, string_hash("arri"), arri, cache, storage_)));
  EXPECT_TRUE(camera.input.camera.enabled);
  EXPECT_FALSE(camera.film.compression_enabled);

  // Copies the resolved state. red is in the database but has no LUT file, so its path is set
  // while is_exist is false.
  State missing_file = camera;
  EXPECT_FALSE(missing_file.update_camera_profile("red", user(), nullptr));
  EXPECT_FALSE(missing_file.input.camera.profile.is_exist);
  EXPECT_EQ(missing_file.input.camera.profile.local_path, camera_path("red"));

  State unknown = naming("", "", "sony");
  select_camera_space(unknown);
  const Error result = unknown.update_camera_profile("sony", user(), nullptr);
  EXPECT_EQ(result.value(), 502);
  EXPECT_EQ(result.message(), "Camera profile has not been found...");
  // After a failed lookup, compression_enabled is still true, unlike after the success above.
  EXPECT_TRUE(unknown.film.compression_enabled);

  // Another input space: the camera reference is left alone (its database is not even needed)
  // and the input space is re-expanded when a list is given.
  const auto no_databases = std::make_shared<platform::User>("com.example.empty", 12);
  State other = naming("", "", "arri");
  other.input.camera.profile = stale("arri");
  const states::CLutFile kept = other.input.camera.profile;
  const FieldMap before = field_map(other);
  EXPECT_FALSE(other.update_camera_profile("arri", *no_databases, nullptr));
  // Without a space list, a non-camera state comes back identical in every field.
  EXPECT_TRUE(test::same_fields(field_map(other), before));

  const auto list = std::make_shared<fxplug::StreamInput>();
  EXPECT_FALSE(other.update_camera_profile("arri", *no_databases, list));
  // With a list, the space id rec_2020_g22 is expanded to its entry, named "Rec.2020" and
  // expandable, while the camera reference is still unchanged.
  EXPECT_EQ(other.input.space.name, "Rec.2020");
  EXPECT_TRUE(other.input.space.expandable);
  EXPECT_EQ(describe(other.input.camera.profile), describe(kept));
}

TEST_F(PresetFile, OneUnresolvedReferenceLeavesTheOthersResolved) {
  State state = naming("agfa", "cineon:film-log", "arri");
  select_camera_space(state);
  // The film lookup fails with 502, yet the print and camera references are still resolved.
  const Error result = state.update(user(), nullptr);
  EXPECT_EQ(result.value(), 502);
  EXPECT_EQ(result.message(), "Film profile has not been found...");
  EXPECT_TRUE(state.print_options.cineon_print_space) << "the print reference was resolved";
  EXPECT_EQ(state.input.camera.profile.local_path, camera_path("arri")) << "the camera reference was resolved";
  EXPECT_TRUE(state.input.camera.profile.is_exist);

  // Two failures: the first one is reported.
  State both = naming("agfa", "linear", "sony");
  select_camera_space(both);
  EXPECT_EQ(both.update(user(), nullptr).message(), "Film profile has not been found...");
  State camera_only = naming("kodak", "linear", "sony");
  select_camera_space(camera_only);
  EXPECT_EQ(camera_only.update(user(), nullptr).message(), "Camera profile has not been found...");
  EXPECT_EQ(camera_only.film.profile.local_path, film_path("kodak"));

  // A database that cannot be read reports its own failure.
  const auto no_databases = std::make_shared<platform::User>("com.example.empty", 12);
  // An empty camera id in a non-camera space leaves only the film and print lookups, and the film
  // lookup fails on the missing database with 400 and the database's own message.
  const Error unreadable = naming("kodak", "linear", "").update(*no_databases, nullptr);
  EXPECT_EQ(unreadable.value(), 400);
  EXPECT_EQ(unreadable.message(), "unable to open database file");
}

TEST_F(PresetFile, StoreWritesTheResolvedCopyUnderState) {
  State state = naming("kodak", "cineon:film-log", "arri");
  const FieldMap before = field_map(state);
  std::ostringstream out;
  const Error result = state.store(out, user());
  EXPECT_FALSE(result) << result.message();
  EXPECT_TRUE(test::same_fields(field_map(state), before)) << "the state itself is not changed";

  // Comparing against a resolved copy shows that store resolves a copy before writing it.
  State resolved = state;
  ASSERT_FALSE(resolved.update(user(), nullptr));
  EXPECT_EQ(out.str(), test::write_state_document(resolved));
  const std::string text = out.str();
  // The document starts with the "state" member, a class version of 6 and four-space indentation,
  // and ends with a closing brace with no newline after it.
  EXPECT_TRUE(text.starts_with("{\n    \"state\": {\n        \"cereal_class_version\": 6,\n")) << text.substr(0, 80);
  EXPECT_TRUE(text.ends_with("\n}"));
  const Json document = Json::parse(text);
  // The whole preset is a single top-level member.
  EXPECT_EQ(document.size(), 1u);
  EXPECT_EQ(document["state"]["film"]["profile"]["local_path"], film_path("kodak"));
  EXPECT_EQ(document["state"]["film"]["profile"]["is_exist"], true);
  EXPECT_EQ(document["state"]["print_options"]["cineon_print_space"], true);
  EXPECT_EQ(document["state"]["input"]["space.id"], "rec_2020_g22") << "storing does not re-expand the space";
}

TEST_F(PresetFile, StoreReportsWhatItCouldNotResolveOrWrite) {
  // The preset is written with every reference that could be resolved; the result names the one
  // that could not.
  State state = naming("agfa", "cineon:film-log", "arri");
  select_camera_space(state);
  std::ostringstream out;
  const Error result = state.store(out, user());
  EXPECT_EQ(result.value(), 502);
  EXPECT_EQ(result.message(), "Film profile has not been found...");
  const Json document = Json::parse(out.str());
  EXPECT_EQ(document["state"]["print_options"]["cineon_print_space"], true);
  EXPECT_EQ(document["state"]["input"]["camera"]["profile"]["local_path"], camera_path("arri"));
  // The unresolved film reference is still written, with its storage folder set, as in the agfa
  // case of the film test.
  EXPECT_EQ(document["state"]["film"]["profile"]["storage_dir_path"], storage_);

  std::ostringstream broken;
  // badbit makes every write fail, which store reports as 505.
  broken.setstate(std::ios::badbit);
  const Error unwritten = naming("kodak", "linear", "").store(broken, user());
  EXPECT_EQ(unwritten.value(), 505);
  EXPECT_EQ(unwritten.message(), "The preset file could not be written");
}

TEST_F(PresetFile, RestoreReadsTheStateReexpandsItsSpaceAndResolvesItsReferences) {
  const auto list = std::make_shared<fxplug::StreamInput>();
  // The second round uses the camera space, which needs camera support.
  ASSERT_TRUE(Defaults::is_camera_supported());
  test::RandomState random(109);
  // Runs once with the transform space apple_gamma and once with the camera space.
  for (bool camera_space : {false, true}) {
    State source = random.make({.special_floats = true, .any_bytes = true, .damage_entries = -1});
    source.film.profile.id = "kodak";
    source.print_options.enabled = true;
    source.print_options.print_media.profile.id = "linear";
    source.input.camera.profile.id = "arri";
    source.input.space.type = MVLN_StreamSpace_Type_Transform;
    source.input.space.id = "apple_gamma";
    if (camera_space) select_camera_space(source);
    std::stringstream file;
    ASSERT_FALSE(source.store(file, user()));

    // The expected result is a resolved copy whose input.space is the list's entry for the stored
    // space id.
    State resolved = source;
    ASSERT_FALSE(resolved.update(user(), nullptr));
    resolved.input.space =
        list->get_source_by_index(static_cast<std::uint64_t>(list->get_source_index_by_id(source.input.space.id)));
    // A perturbed target differs from the source, so every field that restore writes shows up in
    // the comparison.
    State target = test::perturbed(source);
    target.grain_options.include = false;  // the grain reader's reset sets it
    const State before = target;
    const Error result = target.restore(file, user(), list);
    EXPECT_FALSE(result) << result.message();

    // All fields except input.space follow expected_after_read; every input.space field is then
    // taken from the resolved copy.
    FieldMap expected = test::expected_after_read(resolved, before, {"input.space"});
    for (const auto& [path, value] : field_map(resolved)) {
      if (path.starts_with("input.space.")) expected[path] = value;
    }
    EXPECT_TRUE(test::same_fields(field_map(target), expected)) << "camera space " << camera_space;
  }
}

TEST_F(PresetFile, RestoreFailuresChangeNothing) {
  const auto list = std::make_shared<fxplug::StreamInput>();
  State written = naming("kodak", "linear", "");
  std::ostringstream good;
  ASSERT_FALSE(written.store(good, user()));
  Json late_failure = Json::parse(good.str());
  // A string where a number is expected puts the failure deep in an otherwise valid document.
  late_failure["state"]["film_damage"]["damage_types"][0]["amount"] = "many";

  State state = naming("kodak", "linear", "arri");
  // The "/kept" marker would be overwritten by any resolution, so it also shows that no reference
  // was resolved.
  state.film.profile.local_path = "/kept";
  const FieldMap before = field_map(state);

  std::istringstream unread(good.str());
  // Without a list, restore fails with 502 before it reads anything.
  const Error without_list = state.restore(unread, user(), nullptr);
  EXPECT_EQ(without_list.value(), 502);
  EXPECT_EQ(without_list.message(), "No list of input spaces to restore the preset with");
  EXPECT_TRUE(test::same_fields(field_map(state), before));

  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not JSON", "state = kodak"},
      {"truncated", good.str().substr(0, good.str().size() - 40)},
      {"no first member", "{}"},
      {"a plug-in state blob", "{\"value0\": {\"cereal_class_version\": 0, \"render_conf\": {}}}"},
      {"a wrong type late in the document", late_failure.dump(4)},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    const Error result = state.restore(in, user(), list);
    // Every malformed input gives 400 and a message. Even the late type error leaves no field
    // changed, so nothing is applied in part.
    EXPECT_EQ(result.value(), 400) << c.name;
    EXPECT_FALSE(result.message().empty()) << c.name;
    EXPECT_TRUE(test::same_fields(field_map(state), before)) << c.name;
  }
}

TEST_F(PresetFile, ClearCachesRemovesTheFoldersOnly) {
  State state = naming("kodak", "linear", "arri");
  select_camera_space(state);
  // A stale print reference holds /old folders, so clearing them is checked for an unresolved
  // reference too.
  state.print_options.print_media.profile = stale("x");
  ASSERT_FALSE(state.update_film_profile("kodak", user()));
  ASSERT_FALSE(state.update_camera_profile("arri", user(), nullptr));
  const State resolved = state;
  state.clear_caches();
  for (const auto* r : {&state.film.profile, &state.print_options.print_media.profile, &state.input.camera.profile}) {
    EXPECT_EQ(r->cache_dir_path, "");
    EXPECT_EQ(r->storage_dir_path, "");
    // Once the folders are cleared, get_path returns local_path.
    EXPECT_EQ(r->get_path(), r->local_path);
  }
  FieldMap expected = field_map(resolved);
  for (auto& [path, value] : expected) {
    // Field values are JSON-quoted text, so an empty string is written as two quote marks. Only
    // these two fields per reference change.
    if (path.ends_with(".cache_dir_path") || path.ends_with(".storage_dir_path")) value = "\"\"";
  }
  EXPECT_TRUE(test::same_fields(field_map(state), expected));
}

}  // namespace
}  // namespace morvalen
