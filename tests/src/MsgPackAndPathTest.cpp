/*
 * Checks the MessagePack encoder and decoder and the guard on stored LUT paths. A record is
 * encoded and must decode back unchanged, and damaged copies must raise nlohmann's parse_error.
 * Deep nesting must raise runtime_error rather than recurse without bound, with msgpack_max_depth
 * as the exact boundary. local_path_stays_inside is checked against a table of paths.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/profile/LocalPath.h"
#include "src/profile/MsgPack.h"

namespace morvalen::profile {
namespace {

using nlohmann::json;

json decode(const std::vector<std::uint8_t>& bytes) { return decode_msgpack(bytes.data(), bytes.size()); }

TEST(MsgPack, RoundTripsRecordsAndRejectsDamage) {
  const json record = {{"id", "x"}, {"exports", {{"count", 1u}, {"files", 2u}}}, {"impact", 0.5}, {"list", {1, 2}}};
  const auto bytes = encode_msgpack(record);
  EXPECT_EQ(decode(bytes), record);

  auto trailing = bytes;
  trailing.push_back(0xc0);
  auto truncated = bytes;
  truncated.pop_back();
  // Each damaged input must fail: one byte too many after a complete record, one byte too few, no
  // bytes at all, and two short malformed inputs.
  for (const auto& damaged : {trailing, truncated, std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0xc1},
                              std::vector<std::uint8_t>{0xdd, 0xff, 0xff, 0xff, 0xff}}) {
    EXPECT_THROW(decode(damaged), json::parse_error);
  }
}

TEST(MsgPack, DeepNestingIsAnErrorNotAStackOverflow) {
  // A million nested one-element arrays would exhaust the stack of a recursive decoder.
  const std::vector<std::uint8_t> arrays(1'000'000, 0x91);
  EXPECT_THROW(decode(arrays), std::runtime_error);
  std::vector<std::uint8_t> maps;
  for (int i = 0; i < 1000; ++i) maps.insert(maps.end(), {0x81, 0xa1, 'k'});
  // The same nesting built from maps, so the depth limit covers both kinds of container.
  EXPECT_THROW(decode(maps), std::runtime_error);

  // Nesting up to the limit still decodes.
  std::vector<std::uint8_t> deepest(msgpack_max_depth, 0x91);
  deepest.push_back(0xc0);
  EXPECT_NO_THROW(decode(deepest));
  // One level more than msgpack_max_depth turns the accepted input into an error, which pins the
  // limit exactly.
  deepest.insert(deepest.begin(), 0x91);
  EXPECT_THROW(decode(deepest), std::runtime_error);
}

TEST(LocalPath, OnlyPathsBelowTheStorageFolderAreUsable) {
  // Empty components, "." components, doubled slashes and dots inside a name are accepted. Every
  // refused case either lacks the leading slash or has a ".." component, even "/LUTs/film/..",
  // which would end within the folder.
  const std::pair<const char*, bool> cases[] = {
      {"/LUTs/film/123.mlut", true},
      {"", true},
      {"/LUTs/./film//x..mlut", true},
      {"/..hidden/x.mlut", true},
      {"/../outside.mlut", false},
      {"/LUTs/../../etc/passwd", false},
      {"/LUTs/film/..", false},
      {"LUTs/film/123.mlut", false},  // would extend the folder's own name
      {"../x.mlut", false},
      {"..", false},
  };
  for (const auto& [path, usable] : cases) EXPECT_EQ(local_path_stays_inside(path), usable) << path;
}

}  // namespace
}  // namespace morvalen::profile
