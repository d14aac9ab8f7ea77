/*
 * Checks the JSON conversions of the camera records: the constructor from a json value, dump into
 * a json value, and equality. Non-object input gives a default record, a value of the wrong JSON
 * type throws nlohmann's type_error, and dumping then constructing gives back an equal record.
 * Unknown keys are dropped, and reference lists accept arrays with non-object entries or objects,
 * whose values are taken in key order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/camera/ProfileInfo.h"
#include "src/camera/References.h"

namespace morvalen::camera {
namespace {

using nlohmann::json;

// Dumps into a fresh null json and constructs from it; a field that dump writes but the
// constructor ignores, or the other way round, makes the results differ.
template <typename Record>
Record round_trip(const Record& record) {
  json j;
  record.dump(j);
  return Record(j);
}

TEST(CameraRecords, NonObjectsGiveDefaults) {
  // An empty object and three non-object values all give default records.
  for (const json& value : {json::object(), json(nullptr), json::array({1, 2}), json("text")}) {
    EXPECT_EQ(Format(value), Format{}) << value;
    // A default Format has revision 1, while a default ProfileInfo has revision 0.
    EXPECT_EQ(Format(value).revision, 1);
    const ProfileInfo profile(value);
    EXPECT_EQ(profile, ProfileInfo{});
    EXPECT_TRUE(profile.is_photo_enabled);
    EXPECT_TRUE(profile.is_video_enabled);
    EXPECT_FALSE(profile.is_published);
    EXPECT_EQ(profile.revision, 0);
  }
  EXPECT_EQ(Format(json{{"revision", 7}}).revision, 7);
}

TEST(CameraRecords, MistypedValuesThrowTypeErrors) {
  const auto profile = [](json j) { return ProfileInfo(j); };
  // tags holds a string (see the round trip below), so an array throws rather than being joined.
  EXPECT_THROW(profile({{"tags", json::array({"a"})}}), json::type_error);
  // A number is not taken as a bool; is_published must be true or false.
  EXPECT_THROW(profile({{"is_published", 1}}), json::type_error);
  EXPECT_THROW(profile({{"caption", 3}}), json::type_error);
  EXPECT_THROW(profile({{"revision", "3"}}), json::type_error);
  // formats must be an array of strings: a single string or an array mixing types throws.
  EXPECT_THROW(Model(json{{"formats", "f1"}}), json::type_error);
  EXPECT_THROW(Model(json{{"formats", {"f1", 2}}}), json::type_error);
  EXPECT_THROW(Format(json{{"types", json::object()}}), json::type_error);
  EXPECT_THROW(References(json{{"camera_vendors", {{{"id", 5}}}}}), json::type_error);
}

TEST(CameraRecords, RoundTripEveryRecord) {
  ProfileInfo profile;
  profile.id = "arri-logc";
  profile.caption = "LogC";
  profile.description = "d";
  profile.url = "u";
  profile.revision = 4;
  profile.updated_at = -2;
  // 2^63 + 5 does not fit a signed 64-bit value; the checks below show dump keeps it as an
  // unsigned JSON number.
  profile.file_size = (1ull << 63) + 5;  // above the signed range
  profile.local_path = "/LUTs/camera/1.clut";
  profile.is_photo_enabled = false;
  profile.is_published = true;
  profile.is_video_enabled = false;
  profile.vendor_id = "arri";
  profile.model_id = "alexa";
  profile.format_id = "logc3";
  profile.author = "au";
  profile.maintainer = "ma";
  profile.tags = "log";
  EXPECT_EQ(round_trip(profile), profile);

  json j;
  profile.dump(j);
  EXPECT_TRUE(j["file_size"].is_number_unsigned());
  EXPECT_EQ(j["file_size"].get<std::uint64_t>(), (1ull << 63) + 5);
  // One key per field set above, 17 in all.
  EXPECT_EQ(j.size(), 17u);
  // nlohmann::json keeps object keys in sorted order, so "author" comes first.
  EXPECT_EQ(j.begin().key(), "author");  // keys come out sorted

  Vendor vendor;
  vendor.id = "arri";
  vendor.name = "ARRI";
  vendor.caption = "c";
  vendor.description = "d";
  Model model;
  model.id = "alexa";
  model.name = "Alexa";
  model.caption = "c";
  model.description = "d";
  model.formats = {"a", "b"};
  model.vendor_id = "arri";
  Format format;
  format.id = "logc3";
  format.revision = 9;
  format.vendor_id = "arri";
  format.types = {"prores"};
  format.name = "LogC3";
  format.description = "d";
  EXPECT_EQ(round_trip(vendor), vendor);
  EXPECT_EQ(round_trip(model), model);
  EXPECT_EQ(round_trip(format), format);
  References references;
  // Two equal vendors in the list survive the round trip as two.
  references.camera_vendors = {vendor, vendor};  // duplicates stay
  references.camera_models = {model};
  references.camera_formats = {format};
  EXPECT_EQ(round_trip(references), references);
}

TEST(CameraRecords, UnknownKeysAreDropped) {
  const ProfileInfo profile(json{{"id", "x"}, {"colour", "red"}});
  json j;
  profile.dump(j);
  EXPECT_EQ(j["id"], "x");
  EXPECT_FALSE(j.contains("colour"));
}

TEST(CameraRecords, ReferenceListsWalkValuesAsTheLibraryDoes) {
  // The non-object entry 42 becomes a default Model in its place, so the list keeps three entries.
  const References only_models(json{{"camera_models", {{{"id", "m1"}}, 42, {{"id", "m2"}}}}});
  ASSERT_EQ(only_models.camera_models.size(), 3u);
  EXPECT_EQ(only_models.camera_models[0].id, "m1");
  EXPECT_EQ(only_models.camera_models[1], Model{});  // not an object: defaults
  EXPECT_TRUE(only_models.camera_vendors.empty());
  EXPECT_TRUE(only_models.camera_formats.empty());
  json out;
  only_models.dump(out);
  // Lists absent from the input dump as empty arrays, not as missing keys.
  EXPECT_EQ(out["camera_vendors"], json::array());
  EXPECT_EQ(out["camera_formats"], json::array());
  EXPECT_EQ(out["camera_models"].size(), 3u);

  // A null list gives an empty one; an object gives its values in key order, "a" then "b".
  const References odd(
      json{{"camera_vendors", nullptr}, {"camera_formats", {{"a", {{"id", "f1"}}}, {"b", {{"id", "f2"}}}}}});
  EXPECT_TRUE(odd.camera_vendors.empty());
  ASSERT_EQ(odd.camera_formats.size(), 2u);  // an object gives its values
  EXPECT_EQ(odd.camera_formats[1].id, "f2");
}

TEST(CameraRecords, DumpNeedsNullOrObject) {
  json text = "keep";
  // Dumping into a string throws.
  EXPECT_THROW(Vendor{}.dump(text), json::type_error);
  json object = {{"stale", 1}};
  // Dumping into an object clears it first, so keys the record does not write are gone.
  Vendor{}.dump(object);
  EXPECT_FALSE(object.contains("stale"));
}

}  // namespace
}  // namespace morvalen::camera
