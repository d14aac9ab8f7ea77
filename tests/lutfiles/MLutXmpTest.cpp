/*
 * Checks MLutXmp, the reader of film LUT containers, against containers that LutContainerWriter
 * writes into a temporary folder. A container opened by path or created from a packet exposes its
 * attributes with defaults and a fallback chain for its id; with a key its payloads are deciphered
 * as one cipher stream into a list of LUT images. Given a cache folder, the first open writes a
 * JSON .meta file and one enciphered .clutN file per LUT, and a later open is served from them
 * even with the container gone. A cache that is incomplete or damaged is ignored and rewritten
 * from the container. Failures carry fixed codes and messages that never show the key.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "LutFileTesting.h"
#include "common/StringHash.h"
#include "lutfiles/Blowfish.h"
#include "lutfiles/CameraLutXmp.h"
#include "lutfiles/MLutXmp.h"
#include "support/LutContainerWriter.h"
#include "support/TempDir.h"

namespace morvalen {
namespace {

using test::Bytes;
using test::LutContainerWriter;
namespace fs = std::filesystem;

// Each test gets a fresh temporary folder holding an empty cache folder, the fixture key and three
// LUT images of different sizes, so that a mix-up in order or count shows in a comparison.
class MLutXmpTest : public ::testing::Test {
protected:
  // The cache folder can be made in the body because members are initialized in declaration order,
  // so dir_ and then cache_dir_ are ready before it runs.
  MLutXmpTest() { fs::create_directory(cache_dir_); }

  // Containers land in the temporary folder under the given name; tests that write the default
  // name again overwrite the same path, which keeps the same cache base.
  std::string write(const LutContainerWriter& writer, const std::string& name = "stock.mlut") const {
    const std::string path = dir_ / name;
    writer.write(path);
    return path;
  }

  static LutContainerWriter film() { return LutContainerWriter(LutContainerWriter::Kind::film); }

  // Rebuilds the expected base of a container's cache files from the string hash of its path
  // exactly as passed to Open, so a test must pass the same path text it hashes here.
  std::string cache_base(const std::string& container_path) const {
    return cache_dir_ + "/mlut_" + std::to_string(string_hash(container_path));
  }

  test::TempDir dir_;
  // Depends on dir_ being declared above it; moving it earlier would read an unconstructed
  // TempDir.
  const std::string cache_dir_ = dir_ / "cache";
  const Bytes key_ = test::fixture_lut_key();
  // Three different LUT images.
  const std::vector<Bytes> luts_ = {test::make_lut_png(4), test::make_lut_png(9), test::make_lut_png(16)};
};

TEST_F(MLutXmpTest, OpensEveryAttribute) {
  auto writer = film();
  writer.attribute("nsid", "stock-id")
      .attribute("nscaption", "Stock 250D")
      .attribute("nsdescription", "A film stock")
      .attribute("nsrevision", "3")
      .attribute("nscolorType", "2")
      .attribute("nsISOIndex", "250")
      .attribute("nsexpandBlendingMode", "1")
      .attribute("nsexpandImpact", "0.5")
      .attribute("nsauthor", "A. Author")
      .attribute("nsmaintainer", "M. Maintainer")
      .attribute("nslutSize", "64")
      .attribute("nsfilmType", "4")
      .attribute("nslutType", "1")
      .attribute("nsisPrinted", "True")
      .attribute("nsisPrintMedia", "False")
      .attribute("nsisPhotoEnabled", "true")
      .attribute("nsisVideoEnabled", "True")
      .attribute("nstags", "daylight")
      .attribute("serial", "9")
      .attribute("datetime", "2023-12-31T23:59:59+0000")
      .payload(luts_[0]);
  // The database check opens by path alone: attributes only.
  const auto container = MLutXmp::Open(write(writer));
  ASSERT_TRUE(container) << container.error().message();
  EXPECT_EQ(container->get_id(), "stock-id");
  EXPECT_EQ(container->get_caption(), "Stock 250D");
  EXPECT_EQ(container->get_description(), "A film stock");
  EXPECT_EQ(container->get_revision(), 3);
  EXPECT_EQ(container->get_color_type(), 2);
  EXPECT_EQ(container->get_ISO_index(), 250);
  EXPECT_EQ(container->get_expand_mode(), 1);
  EXPECT_FLOAT_EQ(container->get_expand_impact(), 0.5f);
  EXPECT_EQ(container->get_author(), "A. Author");
  EXPECT_EQ(container->get_maintainer(), "M. Maintainer");
  EXPECT_EQ(container->get_film_type(), 4);
  EXPECT_TRUE(container->is_printed());
  EXPECT_FALSE(container->is_print_media());
  // nsisPhotoEnabled was written as lower-case "true" and reads as false, while "True" reads as
  // true, so the two spellings are told apart.
  EXPECT_FALSE(container->is_photo_enabled());
  EXPECT_TRUE(container->is_video_enabled());
  EXPECT_EQ(container->get_tags(), "daylight");
  // The datetime text, with its +0000 offset, becomes this count of seconds since the epoch.
  EXPECT_EQ(container->get_datetime(), std::time_t{1704067199});
  // The name is the file name without its .mlut extension: "stock.mlut" gives "stock".
  EXPECT_EQ(container->get_name(), "stock");
  // Opened without a key, so the payload is not deciphered and the LUT list stays empty.
  EXPECT_TRUE(container->get_cluts().empty());

  // The writer above set all 20 listed attributes, so each listed name must have a value; the
  // checks pin the order at the first, the eighth and the last place.
  const auto& keys = MLutXmp::get_key_list();
  ASSERT_EQ(keys.size(), 20u);
  EXPECT_EQ(keys.front(), "nsid");
  EXPECT_EQ(keys[7], "nsexpandImpact");
  EXPECT_EQ(keys.back(), "datetime");
  for (const auto& name : keys) EXPECT_NE(container->get_value(name), nullptr) << name;
}

TEST_F(MLutXmpTest, AbsentAttributesAndTheFallBacksOfTheId) {
  const auto defaults = MLutXmp::Create(film().attribute("nstags", "x").packet());
  ASSERT_TRUE(defaults);
  // Absent attributes fall back to an ISO index of 100 and an impact of 1.0; the other numbers and
  // flags are zero or false.
  EXPECT_EQ(defaults->get_ISO_index(), 100);
  EXPECT_EQ(defaults->get_expand_mode(), 0);
  EXPECT_FLOAT_EQ(defaults->get_expand_impact(), 1.0f);
  EXPECT_EQ(defaults->get_revision(), 0);
  EXPECT_EQ(defaults->get_color_type(), 0);
  EXPECT_EQ(defaults->get_film_type(), 0);
  EXPECT_FALSE(defaults->is_printed());
  EXPECT_EQ(defaults->get_id(), "");  // no path after Create: no name either

  struct Case {
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string file;
    std::string id;
  };
  // The id takes nsid whenever it is present, even empty; without nsid it takes a non-empty
  // nscaption; otherwise the file name minus its last extension, so "print.stock.mlut" gives
  // "print.stock".
  const Case cases[] = {
      {{{"nsid", "the-id"}, {"nscaption", "Caption"}}, "file.mlut", "the-id"},
      {{{"nsid", ""}, {"nscaption", "Caption"}}, "file.mlut", ""},
      {{{"nscaption", "Caption"}}, "file.mlut", "Caption"},
      {{{"nscaption", ""}}, "file.mlut", "file"},
      {{{"nstags", "x"}}, "print.stock.mlut", "print.stock"},
  };
  for (const auto& c : cases) {
    auto writer = film();
    for (const auto& [name, value] : c.attributes) writer.attribute(name, value);
    const auto container = MLutXmp::Open(write(writer, c.file));
    ASSERT_TRUE(container) << container.error().message();
    EXPECT_EQ(container->get_id(), c.id) << c.file;
  }
}

TEST_F(MLutXmpTest, PayloadsFormOneCipherStream) {
  // Three payloads enciphered as one chain come back in the order written.
  const auto three = MLutXmp::Open(write(film().payload(luts_[0]).payload(luts_[1]).payload(luts_[2])), key_);
  ASSERT_TRUE(three) << three.error().message();
  EXPECT_EQ(three->get_cluts(), luts_);

  // The list follows the payloads as the packet holds them; a record in the first place is
  // skipped, and a payload at the fourth index is not read but stays an attribute.
  const std::string gapped =
      write(film().payload_gap().payload(luts_[1]).payload(luts_[2]).payload(luts_[0]), "gapped.mlut");
  const auto container = MLutXmp::Open(gapped, key_, cache_dir_, false);
  ASSERT_TRUE(container) << container.error().message();
  EXPECT_EQ(container->get_cluts(), (std::vector<Bytes>{luts_[1], luts_[2]}));
  // The .meta file lists the attributes the cache keeps, each entry with a "key"; the check shows
  // which list places were taken as LUTs and which stayed plain metadata.
  const auto meta = nlohmann::json::parse(test::read_text(cache_base(gapped) + ".meta"));
  std::set<std::string> keys;
  for (const auto& entry : meta.at("meta")) keys.insert(entry.at("key").get<std::string>());
  // Place 4 is kept as an attribute, while place 2, read as a LUT, is not.
  EXPECT_TRUE(keys.contains("Xmp.Morvalen.mlutClutList.undo[1]/rdf:clutList[4]"));
  EXPECT_FALSE(keys.contains("Xmp.Morvalen.mlutClutList.undo[1]/rdf:clutList[2]"));

  // Payloads enciphered each on its own: the second one's first block deciphers wrong, which
  // breaks its image.
  const auto unchained =
      MLutXmp::Open(write(film().payload(luts_[0]).payload(luts_[1]).fresh_cipher_per_payload(), "fresh.mlut"), key_);
  // Each payload restarted its own cipher, so the second is deciphered with the wrong chaining
  // state and fails as an undecipherable image, code 504.
  ASSERT_FALSE(unchained);
  EXPECT_EQ(unchained.error().value(), 504);

  // Without a key nothing is deciphered.
  const auto no_key = MLutXmp::Open(dir_ / "stock.mlut");
  ASSERT_TRUE(no_key);
  EXPECT_TRUE(no_key->get_cluts().empty());
  // Create on a packet with a key deciphers as Open does.
  const auto created = MLutXmp::Create(film().payload(luts_[2]).packet(), key_);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->get_cluts(), std::vector<Bytes>{luts_[2]});
}

TEST_F(MLutXmpTest, WritesTheCacheAndServesTheSecondOpenFromIt) {
  const std::string path = write(film().attribute("nscaption", "Stock").payload(luts_[0]).payload(luts_[1]));
  const auto first = MLutXmp::Open(path, key_, cache_dir_, false);
  ASSERT_TRUE(first) << first.error().message();

  const std::string base = cache_base(path);
  // Every cache file shares one base: ".meta" for the attributes and ".clut" plus the LUT's index
  // for each LUT.
  EXPECT_EQ(first->get_cache_path(), base);
  EXPECT_EQ(first->get_cache_meta_path(), base + ".meta");
  EXPECT_EQ(first->get_cache_clut_path(0), base + ".clut0");
  const std::string name = fs::path(base).filename().string();
  // Exactly one file per LUT and the .meta, nothing else.
  EXPECT_EQ(test::folder_entries(cache_dir_),
            (std::set<std::string>{name + ".meta", name + ".clut0", name + ".clut1"}));

  const std::string meta_text = test::read_text(base + ".meta");
  const auto meta = nlohmann::json::parse(meta_text);
  // The file equals nlohmann's compact dump of itself, whose object keys come out sorted, which is
  // why "lut_count" precedes "meta".
  EXPECT_EQ(meta.dump(), meta_text);
  EXPECT_EQ(meta_text.rfind("{\"lut_count\":2,\"meta\":[", 0), 0u) << meta_text;
  for (int index = 0; index < 2; ++index) {
    Bytes expected;
    // Unlike the container, each cached LUT is enciphered alone with a fresh cipher, so the
    // expected bytes start a new chain for every index.
    Blowfish(key_).encrypt(luts_[static_cast<std::size_t>(index)], expected);  // each file its own chain
    EXPECT_EQ(test::read_bytes(first->get_cache_clut_path(index)), expected) << index;
  }

  // With the container gone, the second open can only come from the cache.
  fs::remove(path);
  const auto second = MLutXmp::Open(path, key_, cache_dir_, false);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->get_cluts(), first->get_cluts());
  EXPECT_EQ(second->get_caption(), "Stock");
  // The id still falls back to the caption, so the cached attributes carry enough to rebuild it.
  EXPECT_EQ(second->get_id(), "Stock");
}

TEST_F(MLutXmpTest, CacheThatIsIncompleteOrDamagedIsReadAgainFromTheContainer) {
  const std::string path = write(film().attribute("nscaption", "Stock").payload(luts_[0]).payload(luts_[1]));
  ASSERT_TRUE(MLutXmp::Open(path, key_, cache_dir_, false));
  const std::string base = cache_base(path);
  const std::string meta_text = test::read_text(base + ".meta");
  const Bytes clut1 = test::read_bytes(base + ".clut1");

  // Builds a .meta with the given count and a stale "marker" attribute appended; if the cache were
  // accepted, the marker would surface through get_value.
  const auto with_count = [&](const nlohmann::json& count) {
    auto meta = nlohmann::json::parse(meta_text);
    meta["lut_count"] = count;
    meta["meta"].push_back(
        {{"key", "Xmp.Morvalen.mlutAttributes.undo[1]/rdf:marker"}, {"type_id", 65541}, {"value", "stale"}});
    return meta.dump();
  };
  struct Case {
    const char* what;
    std::string meta;
    bool remove_clut1;
  };
  // Every case leaves the cache unusable, either through its count (zero, too high, too low, not a
  // whole number that fits, not a number) or a missing LUT file, or through a .meta that is not
  // the expected JSON shape.
  const Case cases[] = {
      {"no LUT counted", with_count(0), false},
      {"a counted LUT file missing", with_count(2), true},
      {"more LUT files than payloads", with_count(4000000000u), false},
      {"a negative count", with_count(-1), false},
      {"a count beyond every integer", with_count(1e300), false},
      {"a fractional count", with_count(1.5), false},
      {"a count that is no number", with_count("two"), false},
      {"a null count", with_count(nullptr), false},
      {"fewer LUTs counted than files", with_count(1), false},
      {"a .meta that is no JSON", "not json", false},
      {"a .meta cut short", meta_text.substr(0, meta_text.size() / 2), false},
      {"an empty .meta", "", false},
      {"a .meta without \"meta\"", R"({"lut_count":2})", false},
      {"a \"meta\" that is no list", R"({"lut_count":2,"meta":{"x":{"key":"k","value":"v"}}})", false},
      {"a null \"meta\"", R"({"lut_count":2,"meta":null})", false},
      {"an empty \"meta\"", R"({"lut_count":2,"meta":[]})", false},
  };
  for (const auto& c : cases) {
    // Each case starts from the cache that the previous open rewrote, so only this case's damage
    // is present.
    test::write_text(base + ".meta", c.meta);
    if (c.remove_clut1) fs::remove(base + ".clut1");
    const auto container = MLutXmp::Open(path, key_, cache_dir_, false);
    ASSERT_TRUE(container) << c.what << ": " << container.error().message();
    EXPECT_EQ(container->get_cluts(), (std::vector<Bytes>{luts_[0], luts_[1]})) << c.what;
    // No marker proves the cache was not read; the next two checks prove it was rewritten to its
    // original bytes.
    EXPECT_EQ(container->get_value("marker"), nullptr) << c.what;
    EXPECT_EQ(test::read_text(base + ".meta"), meta_text) << c.what;
    EXPECT_EQ(test::read_bytes(base + ".clut1"), clut1) << c.what;
  }

  // A pipe in place of a cache file is passed over without being opened for reading (which would
  // wait for a writer for ever), and the cache is written anew in its place.
  for (const std::string suffix : {".meta", ".clut0", ".clut1"}) {
    fs::remove(base + suffix);
    // A named pipe stands where this cache file was.
    ASSERT_EQ(::mkfifo((base + suffix).c_str(), 0600), 0);
    const auto container = MLutXmp::Open(path, key_, cache_dir_, false);
    ASSERT_TRUE(container) << suffix << ": " << container.error().message();
    EXPECT_EQ(container->get_cluts(), (std::vector<Bytes>{luts_[0], luts_[1]})) << suffix;
    // The rewrite replaces the pipe with a regular file.
    EXPECT_TRUE(fs::is_regular_file(base + suffix)) << suffix;
    EXPECT_EQ(test::read_text(base + ".meta"), meta_text) << suffix;
  }

  // A cache rewritten for fewer LUTs keeps no LUT file past its count.
  const std::string one_lut = write(film().attribute("nscaption", "Stock").payload(luts_[0]));
  // Overwrites stock.mlut with a one-payload container, so the cache base is unchanged; after this
  // open no .clut1 is left beside .clut0.
  ASSERT_TRUE(MLutXmp::Open(one_lut, key_, cache_dir_, true));
  EXPECT_FALSE(fs::exists(base + ".clut1"));
  const auto reopened = MLutXmp::Open(one_lut, key_, cache_dir_, false);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->get_cluts(), std::vector<Bytes>{luts_[0]});
  EXPECT_EQ(nlohmann::json::parse(test::read_text(base + ".meta")).at("lut_count"), 1);

  // Without ".meta" the cache is not used either.
  fs::remove(base + ".meta");
  fs::remove(path);
  // .clut0 still exists, yet without .meta the cache is ignored and the missing container gives
  // 502.
  EXPECT_EQ(MLutXmp::Open(path, key_, cache_dir_, false).error().value(), 502);

  // A damaged count without the container to fall back on: the container's own failure.
  test::write_text(base + ".meta", with_count("two"));
  // The damaged count makes the cache unusable, so the error is the container's own not-found
  // failure rather than a cache error.
  const auto broken = MLutXmp::Open(path, key_, cache_dir_, false);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().value(), 502);
  EXPECT_EQ(broken.error().message(), "Morvalen error: mlut xmp file " + path + " could not be opened or found");
}

TEST_F(MLutXmpTest, FailuresAndTheirMessages) {
  const std::string missing = dir_ / "missing.mlut";
  const std::string pipe = dir_ / "pipe.mlut";  // never opened for reading: that would block
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string not_xml = dir_ / "not_xml.mlut";
  // A truncated XML start tag cannot be parsed: 504.
  test::write_text(not_xml, "<x:xmpmeta");
  // Enciphered with the fixture key but opened below with a different 32-byte key, so the first
  // payload fails.
  const std::string wrong_key = write(film().payload(luts_[0]), "wrong_key.mlut");
  // The second list place holds text that was never enciphered from an image, so the error names
  // place [2].
  const std::string second_damaged =
      write(film().payload(luts_[0]).payload_text("QUJDREVGR0hJSktMTU5PUA=="), "damaged.mlut");

  struct Case {
    std::string path;
    Bytes key;
    int code;
    std::string message;
  };
  const std::string payload = "Xmp.Morvalen.mlutClutList.undo[1]/rdf:clutList";
  const std::string undecodable = " that does not decipher to an image";
  const Case cases[] = {
      {missing, key_, 502, "Morvalen error: mlut xmp file " + missing + " could not be opened or found"},
      {pipe, key_, 502, "Morvalen error: mlut xmp file " + pipe + " could not be opened or found"},
      {not_xml, key_, 504, "Morvalen error: mlut xmp file " + not_xml + " could not be parsed"},
      {wrong_key, Bytes(32, 0x33), 504,
       "Morvalen error: mlut xmp file " + wrong_key + " holds a LUT (" + payload + "[1])" + undecodable},
      {second_damaged, key_, 504,
       "Morvalen error: mlut xmp file " + second_damaged + " holds a LUT (" + payload + "[2])" + undecodable},
  };
  for (const auto& c : cases) {
    // Each failure is tried without a cache folder and with one; the code and message do not
    // change.
    for (const std::string& cache : {std::string(), cache_dir_}) {
      const auto container = MLutXmp::Open(c.path, c.key, cache, false);
      ASSERT_FALSE(container) << c.path;
      EXPECT_EQ(container.error().value(), c.code) << c.path;
      EXPECT_EQ(container.error().message(), c.message);
      EXPECT_FALSE(test::mentions_key(container.error().message()));
    }
  }
  // No failing open leaves any file behind in the cache folder.
  EXPECT_TRUE(test::folder_entries(cache_dir_).empty());
}

// The XMP library's complaints about damaged packets reach the program's log, which writes
// nothing: opening damaged containers of both kinds leaves standard error empty.
TEST_F(MLutXmpTest, DamagedPacketsLeaveStandardErrorSilent) {
  // The damaged texts are a cut tag, a valid packet cut in half, and a packet using a namespace
  // declared with an empty URI.
  const std::string packet = film().payload(luts_[0]).packet();
  const std::string damaged[] = {
      "<x:xmpmeta",
      packet.substr(0, packet.size() / 2),
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:undeclared=\"\"><undeclared:x>1</undeclared:x></rdf:Description>"
      "</rdf:RDF></x:xmpmeta>",
  };
  ::testing::internal::CaptureStderr();
  for (const std::string& text : damaged) {
    const std::string path = dir_ / "damaged.mlut";
    test::write_text(path, text);
    // Both container kinds report each damaged packet as 504.
    EXPECT_EQ(MLutXmp::Open(path, key_).error().value(), 504) << text;
    EXPECT_EQ(CameraLutXmp::Create(text).error().value(), 504) << text;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace morvalen
