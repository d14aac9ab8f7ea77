/*
 * Checks how ProfileInfo reads itself from a JSON object, writes itself back and prints a text
 * listing. minimal_object holds just enough keys to parse, and full_record sets every member to an
 * edge value. The tests compare the results of parse, dump, copy and move against these two
 * records.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/profile/ProfileInfo.h"

namespace morvalen::common::profile {
namespace {

using nlohmann::json;

// These eight keys are enough to parse; the cases below show that removing id, datetime or
// file_size throws.
json minimal_object() {
  return {{"id", "kodak-5207"}, {"author", "a"}, {"caption", "Vision3 250D"}, {"maintainer", "m"},
          {"revision", 3},      {"url", "u"},    {"file_size", 10},           {"datetime", 1700000000}};
}

ProfileInfo full_record() {
  ProfileInfo r;
  r.id = "fuji-3513";
  r.url = "https://example.invalid/p";
  r.file_size = 18446744073709551615ull;
  r.revision = -7;
  r.updated_at = -5;
  r.local_path = "/LUTs/print/123.mlut";
  r.caption = "Eterna";
  r.description = "d";
  r.author = "au";
  r.maintainer = "ma";
  r.tags = "print,warm";
  r.is_published = true;
  r.is_photo_enabled = false;
  r.is_video_enabled = false;
  r.download_count = 4000000000u;
  r.datetime = 1234567890123;
  r.ISO_index = 500;
  r.expand_mode = 2;
  r.expand_impact = 0.375f;
  r.color_type = 1;
  r.film_type = -3;
  r.exports = {7, 9};
  return r;
}

TEST(ProfileInfo, MinimalObjectKeepsDefaults) {
  const ProfileInfo r(minimal_object());
  EXPECT_EQ(r.id, "kodak-5207");
  EXPECT_EQ(r.revision, 3);
  EXPECT_EQ(r.datetime, 1700000000);
  EXPECT_EQ(r.expand_mode, -1);
  EXPECT_TRUE(r.is_photo_enabled);
  EXPECT_TRUE(r.is_video_enabled);
  EXPECT_FALSE(r.is_published);
  EXPECT_EQ(r.local_path, "");
  EXPECT_EQ(r.exports, ProfileInfo::Exports{});
}

TEST(ProfileInfo, MissingOrMistypedValuesThrow) {
  struct Case {
    const char* what;
    std::function<void(json&)> change;
  };
  const Case cases[] = {
      {"no datetime", [](json& j) { j.erase("datetime"); }},
      {"no id", [](json& j) { j.erase("id"); }},
      {"no file_size", [](json& j) { j.erase("file_size"); }},
      {"exports without files",
       [](json& j) {
         // Exports needs both count and files; count alone throws.
         j["exports"] = {{"count", 1}};
       }},
      {"revision as text", [](json& j) { j["revision"] = "3"; }},
      {"caption as number", [](json& j) { j["caption"] = 5; }},
      {"flag as number", [](json& j) { j["is_published"] = 1; }},
      {"not an object", [](json& j) { j = json::array(); }},
  };
  for (const auto& c : cases) {
    json j = minimal_object();
    c.change(j);
    // json::exception is the base of nlohmann's error types, so a missing key and a wrong kind
    // both satisfy this check.
    EXPECT_THROW(ProfileInfo{j}, json::exception) << c.what;
  }
  json with_exports = minimal_object();
  with_exports["exports"] = {{"count", 2}, {"files", 3}};
  EXPECT_EQ(ProfileInfo(with_exports).exports, (ProfileInfo::Exports{2, 3}));
}

TEST(ProfileInfo, DumpAndParseRoundTripEveryMember) {
  const ProfileInfo source = full_record();
  json j;
  source.dump(j);
  EXPECT_EQ(ProfileInfo(j), source);

  // Every key is written, in sorted order, with its JSON kind.
  std::vector<std::string> keys;
  // items() of a default nlohmann::json object walks a std::map, so keys come out sorted by byte
  // value, which puts ISO_index before the lowercase names. The list therefore checks the full key
  // set rather than the order dump wrote them in.
  for (const auto& item : j.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ISO_index",
                                            "author",
                                            "caption",
                                            "color_type",
                                            "datetime",
                                            "description",
                                            "download_count",
                                            "expand_impact",
                                            "expand_mode",
                                            "exports",
                                            "file_size",
                                            "film_type",
                                            "id",
                                            "is_photo_enabled",
                                            "is_published",
                                            "is_video_enabled",
                                            "local_path",
                                            "maintainer",
                                            "revision",
                                            "tags",
                                            "updated_at",
                                            "url"}));
  // The kind matters here: the largest file size stored as a signed number would not come back
  // equal.
  EXPECT_TRUE(j["file_size"].is_number_unsigned());
  EXPECT_TRUE(j["download_count"].is_number_unsigned());
  EXPECT_TRUE(j["expand_impact"].is_number_float());
  EXPECT_EQ(j["exports"], json({{"count", 7}, {"files", 9}}));

  // Copy construction, move construction and copy assignment must each keep every member that
  // operator== compares.
  ProfileInfo copied(source);
  ProfileInfo moved(std::move(copied));
  ProfileInfo assigned;
  assigned = moved;
  EXPECT_EQ(moved, source);
  EXPECT_EQ(assigned, source);
}

TEST(ProfileInfo, ParseResetsLocalPathAndIgnoresUnknownKeys) {
  ProfileInfo r = full_record();
  json j = minimal_object();
  j["not_a_member"] = "x";
  // Parsing into a filled record treats missing optional keys in two ways: local_path is reset,
  // while film_type keeps its old value.
  r.parse(j);
  EXPECT_EQ(r.local_path, "");  // absent key clears it
  EXPECT_EQ(r.film_type, -3);   // other optional members keep their value
  json out;
  r.dump(out);
  // Unknown input keys are not kept anywhere that dump writes back.
  EXPECT_FALSE(out.contains("not_a_member"));
}

TEST(ProfileInfo, TextListing) {
  const std::string text = ProfileInfo().dump();
  // A default record's listing starts with the id line. Labels are padded so the colons line up,
  // floats are printed with six decimals and flags as 0 or 1, and the listing ends with the count
  // of developing files.
  EXPECT_EQ(text.rfind("id               : \n", 0), 0u);
  EXPECT_NE(text.find("\nexpand_mode      : -1\n"), std::string::npos);
  EXPECT_NE(text.find("\nexpand_impact    : 0.000000\n"), std::string::npos);
  EXPECT_NE(text.find("\nis_video_enabled : 1\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("developing files : 0\n"));
}

}  // namespace
}  // namespace morvalen::common::profile
