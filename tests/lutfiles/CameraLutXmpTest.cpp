/*
 * Tests opening camera LUT containers through CameraLutXmp::Open (from a file) and Create (from a
 * packet built in memory). It covers each attribute getter and its default, the enciphered LUT
 * payload read with a key, and the two-file cache. The cache is a compact JSON ".meta" with the
 * attributes and a ".clut" holding the LUT enciphered from a fresh chain, named from a hash of the
 * container path as given. The first Open of a path writes the cache, and later Opens serve from
 * it unless reload is passed as true. The tests damage cache files, containers, permissions and
 * file types, then check whether Open falls back to the container, rewrites the cache whole, or
 * fails with a fixed code and a message that never shows the key.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "LutFileTesting.h"
#include "common/StringHash.h"
#include "lutfiles/Blowfish.h"
#include "lutfiles/CameraLutXmp.h"
#include "support/LutContainerWriter.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace morvalen {
namespace {

using test::Bytes;
using test::LutContainerWriter;
namespace fs = std::filesystem;

// The attribute name of the payload at the first index. With a key, the payload becomes the LUT
// and leaves the attributes; without one, it stays an ordinary attribute.
const std::string payload_key = "Xmp.Morvalen.mlutClutList.undo[1]/rdf:clutList[1]";

class CameraLutXmpTest : public ::testing::Test {
protected:
  // dir_ is declared before cache_dir_, so the temporary folder exists and its path is known when
  // cache_dir_ is formed and created here.
  CameraLutXmpTest() : lut_(test::make_lut_png(4)) { fs::create_directory(cache_dir_); }

  // A container with every attribute of a camera profile and one payload.
  LutContainerWriter full_container() const {
    LutContainerWriter writer(LutContainerWriter::Kind::camera);
    writer.attribute("nsrevision", "7")
        .attribute("nsauthor", "A. Author")
        .attribute("nscaption", "Log & Gamut <v2>")
        .attribute("nsdescription", "A camera profile")
        .attribute("nsmaintainer", "M. Maintainer")
        .attribute("nslutSize", "64")
        .attribute("nsfilmType", "2")
        .attribute("nslutType", "3")
        .attribute("nstags", "log,wide")
        .attribute("serial", "42")
        .attribute("datetime", "2024-03-05T10:20:30+0100")
        .attribute("nsorder", "-3")
        .attribute("nsisPhotoEnabled", "True")
        .attribute("nsisVideoEnabled", "False")
        .attribute("nsid", "vendor-model-format")
        .attribute("nsvendor", "Vendor")
        .attribute("nsmodel", "Model")
        .attribute("nsformat", "Format")
        .payload(lut_);
    return writer;
  }

  std::string write(const LutContainerWriter& writer, const std::string& name = "camera.clut") const {
    // The returned string is exactly what Open receives and therefore what the cache name is
    // hashed from.
    const std::string path = dir_ / name;
    writer.write(path);
    return path;
  }

  std::string cache_base(const std::string& container_path) const {
    // Rebuilds the name Open gives the cache: the cache folder, "/clut_", then the decimal hash of
    // the path text. The tests add ".meta" or ".clut" to it.
    return cache_dir_ + "/clut_" + std::to_string(string_hash(container_path));
  }

  test::TempDir dir_;
  const std::string cache_dir_ = dir_ / "cache";
  const Bytes key_ = test::fixture_lut_key();
  const Bytes lut_;
};

TEST_F(CameraLutXmpTest, OpensEveryAttributeAndThePayload) {
  const std::string path = write(full_container());
  const auto container = CameraLutXmp::Open(path, key_);
  ASSERT_TRUE(container) << container.error().message();

  EXPECT_EQ(container->get_clut(), lut_);
  EXPECT_EQ(container->get_revision(), 7);
  EXPECT_EQ(container->get_author(), "A. Author");
  EXPECT_EQ(container->get_caption(), "Log & Gamut <v2>");
  EXPECT_EQ(container->get_description(), "A camera profile");
  EXPECT_EQ(container->get_maintainer(), "M. Maintainer");
  EXPECT_EQ(container->get_tags(), "log,wide");
  EXPECT_EQ(container->get_datetime(), std::time_t{1709630430});  // 09:20:30 UTC
  EXPECT_EQ(container->get_order(), -3);
  EXPECT_TRUE(container->is_photo_enabled());
  EXPECT_FALSE(container->is_video_enabled());
  EXPECT_EQ(container->get_id(), "vendor-model-format");
  EXPECT_EQ(container->get_vendor(), "Vendor");
  EXPECT_EQ(container->get_model(), "Model");
  EXPECT_EQ(container->get_format(), "Format");

  // get_value returns a pointer, which is null for a name the container does not hold.
  const auto serial = container->get_value("serial");
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(serial->toString(), "42");
  EXPECT_EQ(container->get_value("nsnothing"), nullptr);

  const auto& keys = CameraLutXmp::get_key_list();
  // The key list is fixed and has the same 18 names in the same order as full_container sets them.
  // That is why every name has a value here.
  ASSERT_EQ(keys.size(), 18u);
  EXPECT_EQ(keys.front(), "nsrevision");
  EXPECT_EQ(keys[10], "datetime");
  EXPECT_EQ(keys.back(), "nsformat");
  for (const auto& name : keys) EXPECT_NE(container->get_value(name), nullptr) << name;

  // A copy owns copies of everything.
  const CameraLutXmp copy = *container;
  EXPECT_EQ(copy.get_clut(), lut_);
  EXPECT_EQ(copy.get_caption(), container->get_caption());
}

TEST_F(CameraLutXmpTest, GettersOfAbsentOrUnusualTexts) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string id;
    bool photo;
    int revision;
  };
  // The id is nsid when that attribute is present, otherwise vendor, model and format joined by
  // '-', which is "--" when all three are absent. The photo flag is true only for the exact text
  // "True".
  const Case cases[] = {
      {{{"nsvendor", "V"}, {"nsmodel", "M"}, {"nsformat", "F"}}, "V-M-F", false, 0},
      {{{"nsid", ""}, {"nsvendor", "V"}}, "", false, 0},  // a present id is used even when empty
      {{}, "--", false, 0},
      {{{"nsisPhotoEnabled", "true"}}, "--", false, 0},
      {{{"nsisPhotoEnabled", "TRUE"}}, "--", false, 0},
      {{{"nsisPhotoEnabled", "1"}}, "--", false, 0},
      {{{"nsisPhotoEnabled", "True"}}, "--", true, 0},
      {{{"nsrevision", "4294967297"}}, "--", false, 1},  // cut to 32 bits
      {{{"nsrevision", "-12"}}, "--", false, -12},
  };
  for (const auto& c : cases) {
    LutContainerWriter writer(LutContainerWriter::Kind::camera);
    for (const auto& [name, value] : c.attributes) writer.attribute(name, value);
    writer.attribute("nstags", "present");  // so that the record exists even without the others
    const auto container = CameraLutXmp::Create(writer.packet(), key_);
    ASSERT_TRUE(container) << container.error().message();
    EXPECT_EQ(container->get_id(), c.id);
    EXPECT_EQ(container->is_photo_enabled(), c.photo);
    EXPECT_EQ(container->get_revision(), c.revision);
    EXPECT_EQ(container->get_order(), 0);
    EXPECT_EQ(container->get_author(), "");
    EXPECT_TRUE(container->get_clut().empty());  // no payload is no error
  }
  // Without a date the current time, on every call.
  const auto container = CameraLutXmp::Create(LutContainerWriter(LutContainerWriter::Kind::camera).packet());
  ASSERT_TRUE(container);
  const std::time_t before = std::time(nullptr);
  const std::time_t value = container->get_datetime();
  EXPECT_GE(value, before);
  EXPECT_LE(value, std::time(nullptr));
}

TEST_F(CameraLutXmpTest, PayloadsOnlyWithAKeyAndOnlyAtTheFirstIndex) {
  // No key: the payload stays an attribute, the LUT is empty.
  const std::string path = write(full_container());
  // Even without a key, Open writes the cache, and the payload is then kept in ".meta" as an
  // attribute.
  ASSERT_TRUE(CameraLutXmp::Open(path, {}, cache_dir_, false));
  const auto meta = nlohmann::json::parse(test::read_text(cache_base(path) + ".meta"));
  bool payload_kept = false;
  for (const auto& entry : meta.at("meta")) payload_kept |= entry.at("key") == payload_key;
  EXPECT_TRUE(payload_kept);
  // Only a path: no key and no cache folder. The attributes are still read.
  const auto attributes_only = CameraLutXmp::Open(path);
  ASSERT_TRUE(attributes_only);
  EXPECT_TRUE(attributes_only->get_clut().empty());
  EXPECT_EQ(attributes_only->get_caption(), "Log & Gamut <v2>");

  // A payload at the second index is not read but stays an attribute; a record or an empty
  // text in the first place is no payload, and no error.
  for (const bool empty_first : {false, true}) {
    LutContainerWriter second(LutContainerWriter::Kind::camera);
    second.attribute("nsid", "x");
    // Either an empty text or a gap takes the first index, so the real payload lands at the second
    // one.
    if (empty_first) {
      second.payload_text("");
    } else {
      second.payload_gap();
    }
    second.payload(lut_);
    const std::string second_path = write(second, "second.clut");
    // reload is true so that nothing cached under an earlier run is served.
    const auto container = CameraLutXmp::Open(second_path, key_, cache_dir_, true);
    ASSERT_TRUE(container) << container.error().message();
    EXPECT_TRUE(container->get_clut().empty());
    const auto second_meta = nlohmann::json::parse(test::read_text(cache_base(second_path) + ".meta"));
    bool second_kept = false;
    for (const auto& entry : second_meta.at("meta")) {
      second_kept |= entry.at("key") == "Xmp.Morvalen.mlutClutList.undo[1]/rdf:clutList[2]";
    }
    EXPECT_TRUE(second_kept);
  }
}

TEST_F(CameraLutXmpTest, WritesTheCacheAndServesTheSecondOpenFromIt) {
  const std::string path = write(full_container());
  const auto first = CameraLutXmp::Open(path, key_, cache_dir_, false);
  ASSERT_TRUE(first) << first.error().message();

  const std::string base = cache_base(path);
  EXPECT_EQ(first->get_cache_path(), base);
  EXPECT_EQ(first->get_cache_meta_path(), base + ".meta");
  EXPECT_EQ(first->get_cache_clut_path(), base + ".clut");
  // Exactly the two cache files and no leftover temporary file.
  EXPECT_EQ(test::folder_entries(cache_dir_), (std::set<std::string>{fs::path(base).filename().string() + ".meta",
                                                                     fs::path(base).filename().string() + ".clut"}));

  // ".meta": compact JSON, one {key, type_id, value} entry per attribute in key order.
  const std::string meta_text = test::read_text(base + ".meta");
  const auto meta = nlohmann::json::parse(meta_text);
  // Re-dumping gives the same text, so the file has no added whitespace.
  EXPECT_EQ(meta.dump(), meta_text);
  ASSERT_EQ(meta.size(), 1u);
  const auto& entries = meta.at("meta");
  ASSERT_TRUE(entries.is_array());
  std::string previous;
  bool found_caption = false;
  for (const auto& entry : entries) {
    const std::string key = entry.at("key");
    // Keys rise strictly from entry to entry, so the entries are sorted and have no duplicates.
    EXPECT_LT(previous, key);
    previous = key;
    // With a key, the payload goes to ".clut" only.
    EXPECT_NE(key, payload_key);
    if (key == "Xmp.Morvalen.clutAttributes.undo[1]/rdf:nscaption") {
      found_caption = true;
      EXPECT_EQ(entry.at("value"), "Log & Gamut <v2>");
      EXPECT_EQ(entry.at("type_id"), 65541);
    }
  }
  EXPECT_TRUE(found_caption);
  // The first "key" stands right after an opening brace, so "key" comes first in each entry, ahead
  // of "type_id" and "value".
  EXPECT_EQ(meta_text.find("\"key\""), meta_text.find("{\"key\"") + 1);  // members in name order

  // ".clut": the LUT enciphered by a fresh cipher.
  Bytes expected_clut;
  // The ".clut" is the LUT enciphered under the same key, chained from the zero value.
  Blowfish(key_).encrypt(lut_, expected_clut);
  EXPECT_EQ(test::read_bytes(base + ".clut"), expected_clut);

  // The second open does not touch the container.
  fs::remove(path);
  const auto second = CameraLutXmp::Open(path, key_, cache_dir_, false);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->get_clut(), lut_);
  for (const auto& name : CameraLutXmp::get_key_list()) {
    EXPECT_EQ(second->get_value(name)->toString(), first->get_value(name)->toString()) << name;
  }
  EXPECT_EQ(second->get_datetime(), first->get_datetime());

  // Reloading skips the cache.
  const auto reloaded = CameraLutXmp::Open(path, key_, cache_dir_, true);
  // With reload true, the removed container is opened directly and fails.
  ASSERT_FALSE(reloaded);
  EXPECT_EQ(reloaded.error().value(), 502);
}

TEST_F(CameraLutXmpTest, CacheNamesFollowThePathStringAsGiven) {
  const std::string path = write(full_container());
  const auto plain = CameraLutXmp::Open(path, key_, cache_dir_, false);
  // A trailing slash on the cache folder gives the same file names.
  const auto slashed = CameraLutXmp::Open(path, key_, cache_dir_ + "/", false);
  ASSERT_TRUE(plain && slashed);
  EXPECT_EQ(plain->get_cache_meta_path(), slashed->get_cache_meta_path());

  const std::string other_spelling = (dir_.path() / "." / "camera.clut").string();
  const auto other = CameraLutXmp::Open(other_spelling, key_, cache_dir_, false);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->get_cache_path(), cache_base(other_spelling));
  // The "./" spelling hashes to a different name, so the same container gets a second pair of
  // files and the folder holds 4 entries.
  EXPECT_NE(other->get_cache_path(), plain->get_cache_path());
  EXPECT_EQ(test::folder_entries(cache_dir_).size(), 4u);
}

TEST_F(CameraLutXmpTest, CacheThatHoldsNoImageIsReadAgainFromTheContainer) {
  const std::string path = write(full_container());
  ASSERT_TRUE(CameraLutXmp::Open(path, key_, cache_dir_, false));
  const std::string base = cache_base(path);
  const std::string meta_text = test::read_text(base + ".meta");

  // Each damage makes the next open read the container and rewrite both files; a marked
  // ".meta" shows whether it was rewritten.
  const auto marked_meta = [&] {
    auto meta = nlohmann::json::parse(meta_text);
    meta["meta"].push_back(
        {{"key", "Xmp.Morvalen.clutAttributes.undo[1]/rdf:marker"}, {"type_id", 65541}, {"value", "stale"}});
    return meta.dump();
  };
  Bytes other_key_clut;
  // The same LUT enciphered under a different key, so under key_ it cannot decipher to the LUT.
  Blowfish(Bytes(32, 0x11)).encrypt(lut_, other_key_clut);
  Bytes not_an_image;
  // Valid cipher text under key_, but its 100 deciphered bytes are no image.
  Blowfish(key_).encrypt(std::vector<std::uint8_t>(100, 0x42), not_an_image);
  const std::vector<std::pair<const char*, Bytes>> damages = {
      {"empty", {}},
      {"enciphered under another key", other_key_clut},
      {"not an image", not_an_image},
  };
  for (const auto& [what, clut] : damages) {
    test::write_text(base + ".meta", marked_meta());
    test::write_text(base + ".clut", std::string(clut.begin(), clut.end()));
    const auto container = CameraLutXmp::Open(path, key_, cache_dir_, false);
    ASSERT_TRUE(container) << what << ": " << container.error().message();
    EXPECT_EQ(container->get_clut(), lut_) << what;
    EXPECT_EQ(container->get_value("marker"), nullptr) << what;
    EXPECT_EQ(test::read_text(base + ".meta"), meta_text) << what;
    // The rewritten ".clut" has the padded length of the LUT, (size / 8 + 1) * 8.
    EXPECT_EQ(test::read_bytes(base + ".clut").size(), (lut_.size() / 8 + 1) * 8) << what;
  }

  // A ".meta" that is damaged is passed over the same way.
  const std::string damaged_metas[] = {"not json",
                                       meta_text.substr(0, meta_text.size() / 2),
                                       "",
                                       "{}",
                                       R"({"meta":"text"})",
                                       R"({"meta":5})",
                                       R"({"meta":{}})",
                                       R"({"meta":null})",
                                       R"({"meta":[]})"};
  // Each text is either not JSON, or JSON whose "meta" member is missing, not an array, or an
  // empty array. Each falls back to the container.
  for (const std::string& damaged : damaged_metas) {
    test::write_text(base + ".meta", damaged);
    const auto container = CameraLutXmp::Open(path, key_, cache_dir_, false);
    ASSERT_TRUE(container) << damaged << ": " << container.error().message();
    EXPECT_EQ(container->get_clut(), lut_) << damaged;
    EXPECT_EQ(test::read_text(base + ".meta"), meta_text) << damaged;
  }

  // A pipe in place of a cache file is passed over without being opened for reading (which would
  // wait for a writer for ever), and the cache is written anew in its place.
  for (const std::string suffix : {".meta", ".clut"}) {
    fs::remove(base + suffix);
    // The pipe must exist for the check to mean anything, so failing to create it stops the test.
    ASSERT_EQ(::mkfifo((base + suffix).c_str(), 0600), 0);
    const auto container = CameraLutXmp::Open(path, key_, cache_dir_, false);
    ASSERT_TRUE(container) << suffix << ": " << container.error().message();
    EXPECT_EQ(container->get_clut(), lut_) << suffix;
    // The rewrite puts a regular file where the pipe was.
    EXPECT_TRUE(fs::is_regular_file(base + suffix)) << suffix;
    EXPECT_EQ(test::read_text(base + ".meta"), meta_text) << suffix;
  }

  // Without the container to fall back on, a damaged cache leaves the container's own failure.
  test::write_text(base + ".meta", "not json");
  fs::remove(path);
  // The cache folder is given but the cache cannot be used, so the error is the one from the
  // missing container rather than one about the cache.
  const auto broken = CameraLutXmp::Open(path, key_, cache_dir_, false);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().value(), 502);
  EXPECT_EQ(broken.error().message(), "Morvalen error: clut xmp file " + path + " could not be opened or found");
}

// The caller's check decides what is served and cached: a container it rejects is a failure with
// its error and leaves no cache; a cached one it rejects is read again from the file and the
// cache rewritten; its exceptions pass through.
TEST_F(CameraLutXmpTest, TheCallersCheckDecidesWhatIsServedAndCached) {
  const std::string path = write(full_container());
  // The check is given each container before it is served. A non-empty Error is returned from Open
  // unchanged.
  const auto rejects = [](const CameraLutXmp&) { return Error(CommonError::unsupported_format, "no LUT"); };
  const auto rejected = CameraLutXmp::Open(path, key_, cache_dir_, false, rejects);
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().value(), static_cast<int>(CommonError::unsupported_format));
  EXPECT_EQ(rejected.error().message(), "no LUT");
  // A rejected container writes neither cache file.
  EXPECT_TRUE(test::folder_entries(cache_dir_).empty());

  ASSERT_TRUE(CameraLutXmp::Open(path, key_, cache_dir_, false, [](const CameraLutXmp&) { return Error{}; }));
  const std::string meta_path = cache_base(path) + ".meta";
  const std::string meta_text = test::read_text(meta_path);
  auto marked = nlohmann::json::parse(meta_text);
  marked["meta"].push_back(
      {{"key", "Xmp.Morvalen.clutAttributes.undo[1]/rdf:marker"}, {"type_id", 65541}, {"value", "stale"}});
  test::write_text(meta_path, marked.dump());
  std::vector<bool> marked_seen;
  const auto rejects_the_marked = [&](const CameraLutXmp& container) {
    marked_seen.push_back(container.get_value("marker") != nullptr);
    return marked_seen.back() ? Error(CommonError::unsupported_format, "marked") : Error{};
  };
  const auto reread = CameraLutXmp::Open(path, key_, cache_dir_, false, rejects_the_marked);
  ASSERT_TRUE(reread) << reread.error().message();
  // The check runs twice: first on the marked cache, which it rejects, then on the container read
  // from the file, which it accepts.
  EXPECT_EQ(marked_seen, (std::vector<bool>{true, false}));
  // The cache is rewritten from the container, so the marker is gone.
  EXPECT_EQ(test::read_text(meta_path), meta_text);

  const auto throws = [](const CameraLutXmp&) -> Error { throw std::runtime_error("conversion"); };
  // With reload true, the exception comes from the check on the container read and reaches the
  // caller.
  EXPECT_THROW((void)CameraLutXmp::Open(path, key_, cache_dir_, true, throws), std::runtime_error);
}

TEST_F(CameraLutXmpTest, CacheFolderThatDoesNotExist) {
  // Not writable: the cache is neither read nor written, and the open still succeeds.
  const std::string path = write(full_container());
  const std::string missing = dir_ / "missing";
  const auto container = CameraLutXmp::Open(path, key_, missing, false);
  ASSERT_TRUE(container) << container.error().message();
  EXPECT_EQ(container->get_clut(), lut_);
  // Open does not create the missing cache folder.
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(CameraLutXmpTest, CacheFolderWithoutWritePermissionIsNotRead) {
  const std::string path = write(full_container());
  ASSERT_TRUE(CameraLutXmp::Open(path, key_, cache_dir_, false));
  fs::remove(path);
  // Everything readable by everyone and the cache folder writable by no one: only the missing
  // write permission can keep the cache from being read. The check runs as an ordinary user,
  // since permissions do not bind the superuser.
  fs::permissions(dir_.path(), fs::perms(0755));
  for (const auto& entry : fs::directory_iterator(cache_dir_)) fs::permissions(entry.path(), fs::perms(0644));
  // Read and execute only, so entries can be read but not created or removed.
  fs::permissions(cache_dir_, fs::perms(0555));
  const int result = test::run_unprivileged([&] {
    const auto uncached = CameraLutXmp::Open(path, key_, cache_dir_, false);
    // Success can only come from the cache, since the container is gone. The expected result is
    // the container's failure, code 502.
    if (uncached) return 1;
    return uncached.error().value() == 502 ? 0 : 2;
  });
  // Restores write permission, without which the cache folder's entries could not be deleted.
  fs::permissions(cache_dir_, fs::perms(0700));
  EXPECT_EQ(result, 0) << "1: the cache was read; 2: another failure; 125: the user could not be changed";
}

TEST_F(CameraLutXmpTest, CacheWriteFailureKeepsTheOpenAndLeavesNoPart) {
  const std::string path = write(full_container());
  const std::string base = cache_base(path);
  // A folder where the LUT file belongs: nothing can be renamed over it.
  fs::create_directory(base + ".clut");
  // An old ".meta" beside the folder. It must not survive next to a ".clut" that was never
  // written.
  test::write_text(base + ".meta", "{\"meta\":[]}");

  // reload true forces a read of the container and a cache write. The write fails at the ".clut"
  // step, but the open still succeeds.
  const auto container = CameraLutXmp::Open(path, key_, cache_dir_, true);
  ASSERT_TRUE(container) << container.error().message();
  EXPECT_EQ(container->get_clut(), lut_);
  // No temporary file is left, and the old ".meta" is gone rather than paired with a LUT it
  // was not written with.
  EXPECT_EQ(test::folder_entries(cache_dir_), (std::set<std::string>{fs::path(base).filename().string() + ".clut"}));
}

TEST_F(CameraLutXmpTest, CacheFilesAreReplacedWhole) {
  const std::string path = write(full_container());
  ASSERT_TRUE(CameraLutXmp::Open(path, key_, cache_dir_, false));
  const std::string clut_path = cache_base(path) + ".clut";
  const Bytes old_clut = test::read_bytes(clut_path);

  // A reader that opened the old file reads it whole while the cache is rewritten.
  const int reader = ::open(clut_path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  // The rewrite has no key, so the LUT is empty and the new ".clut" is one block of padding, 8
  // bytes.
  ASSERT_TRUE(CameraLutXmp::Open(path, {}, cache_dir_, true));  // rewrites it: no key, an empty LUT
  Bytes seen(old_clut.size() + 8);
  // Asks for 8 bytes more than the old size and gets exactly the old contents. The descriptor
  // still refers to the old file, so the cache is replaced by a new file rather than written over
  // in place.
  const ssize_t count = ::pread(reader, seen.data(), seen.size(), 0);
  ::close(reader);
  ASSERT_EQ(count, static_cast<ssize_t>(old_clut.size()));
  seen.resize(static_cast<std::size_t>(count));
  EXPECT_EQ(seen, old_clut);
  EXPECT_EQ(test::read_bytes(clut_path).size(), 8u);
  // Only the two cache files remain, with no temporary copies.
  EXPECT_EQ(test::folder_entries(cache_dir_).size(), 2u);
}

TEST_F(CameraLutXmpTest, FailuresAndTheirMessages) {
  const std::string missing = dir_ / "missing.clut";
  const std::string not_xml = write(LutContainerWriter(LutContainerWriter::Kind::camera), "not_xml.clut");
  // Overwrites the written container with text that is not an XMP packet.
  test::write_text(not_xml, "this is not an XMP packet <");
  const std::string wrong_key = write(full_container(), "wrong_key.clut");
  // Both payload texts are present but are not a LUT enciphered under key_.
  const std::string damaged = write(
      LutContainerWriter(LutContainerWriter::Kind::camera).payload_text("QUJDREVGR0hJSktMTU5PUA=="), "damaged.clut");
  const std::string partial_block =
      write(LutContainerWriter(LutContainerWriter::Kind::camera).payload_text("QUJDREVGR0hJSg=="), "partial.clut");

  struct Case {
    std::string path;
    Bytes key;
    int code;
    std::string message;
  };
  const std::string undecodable = " holds a LUT that does not decipher to an image";
  const Case cases[] = {
      {missing, key_, 502, "Morvalen error: clut xmp file " + missing + " could not be opened or found"},
      {dir_.path().string(), key_, 502,
       "Morvalen error: clut xmp file " + dir_.path().string() + " could not be opened or found"},
      {not_xml, key_, 504, "Morvalen error: clut xmp file " + not_xml + " could not be parsed"},
      {wrong_key, Bytes(32, 0x33), 504, "Morvalen error: clut xmp file " + wrong_key + undecodable},
      {damaged, key_, 504, "Morvalen error: clut xmp file " + damaged + undecodable},
      {partial_block, key_, 504, "Morvalen error: clut xmp file " + partial_block + undecodable},
  };
  for (const auto& c : cases) {
    // Each case is tried without a cache folder (an empty string) and with one. The code and
    // message must be the same either way.
    for (const std::string& cache : {std::string(), cache_dir_}) {
      const auto container = CameraLutXmp::Open(c.path, c.key, cache, false);
      ASSERT_FALSE(container) << c.path;
      EXPECT_EQ(container.error().value(), c.code) << c.path;
      EXPECT_EQ(container.error().message(), c.message);
      // The message must not contain the key in any form that mentions_key looks for.
      EXPECT_FALSE(test::mentions_key(container.error().message()));
    }
  }
  // A failed open writes no cache.
  EXPECT_TRUE(test::folder_entries(cache_dir_).empty());
  // A cache written under one key is never served under another.
  const std::string path = write(full_container(), "keyed.clut");
  ASSERT_TRUE(CameraLutXmp::Open(path, key_, cache_dir_, false));
  // Under the other key, Open fails with 504 rather than serving the LUT cached under key_.
  const auto other_key = CameraLutXmp::Open(path, Bytes(32, 0x33), cache_dir_, false);
  ASSERT_FALSE(other_key);
  EXPECT_EQ(other_key.error().value(), 504);
}

}  // namespace
}  // namespace morvalen
