// What an OpenEXR header may ask of OpenEXR's core library before it is read: headers that would
// take the library time of the square of their channels or attributes, or of their parts, are
// refused before it reads them, naming the count, and a header past the memory that headers are
// read within says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "common/image/openexr/OpenExrHeaderScan.h"
#include "support/OpenExrWriting.h"
#include "support/hostile/HostileImages.h"
#include "support/hostile/OpenExrAnatomy.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;
using image_codecs::openexr::most_attributes;
using image_codecs::openexr::most_channels;

// A 1×1 uncompressed image of R alone, taken apart; its header has 8 attributes.
test::OpenExrAnatomy one_red_pixel() {
  test::ExrRecipe recipe;
  recipe.compression = Imf::NO_COMPRESSION;
  recipe.window = {{0, 0}, {0, 0}};
  recipe.channels = {{"R"}};
  return test::take_apart(test::write_openexr(recipe));
}
constexpr int red_pixel_attributes = 8;

// One red pixel with `count` float channels in all (zero samples).
Bytes with_channels(int count) {
  test::OpenExrAnatomy anatomy = one_red_pixel();
  anatomy.set_attribute_value("channels", test::numbered_channel_list(count));
  anatomy.chunks.front().data.assign(4 * static_cast<std::size_t>(count), 0);
  return test::put_together(anatomy);
}

// One red pixel with a second channel list of `count` channels.
Bytes with_second_channel_list(int count) {
  test::OpenExrAnatomy anatomy = one_red_pixel();
  const Bytes list = test::numbered_channel_list(count);
  anatomy.add_attribute("layers", "chlist", static_cast<std::uint32_t>(list.size()), list);
  return test::put_together(anatomy);
}

// An attribute as a header stores it: its name, type, the size of its value and the value.
Bytes attribute_bytes(const std::string& name, const std::string& type, std::uint32_t size, const Bytes& value) {
  Bytes bytes(name.begin(), name.end());
  bytes.push_back(0);
  bytes.insert(bytes.end(), type.begin(), type.end());
  bytes.push_back(0);
  test::append_le32(bytes, size);
  bytes.insert(bytes.end(), value.begin(), value.end());
  return bytes;
}

Bytes channel_list_attribute(int count) {
  const Bytes list = test::numbered_channel_list(count);
  return attribute_bytes("layers", "chlist", static_cast<std::uint32_t>(list.size()), list);
}

// One red pixel whose channel list of R ends (with its empty name) before its declared size does:
// the core library goes on to read the rest of that size as attributes, here a second channel list
// of `count` channels.
Bytes with_channel_list_within_the_first(int count) {
  test::OpenExrAnatomy anatomy = one_red_pixel();
  Bytes value = test::numbered_channel_list(1);
  const Bytes hidden = channel_list_attribute(count);
  value.insert(value.end(), hidden.begin(), hidden.end());
  anatomy.set_attribute_value("channels", value);
  return test::put_together(anatomy);
}

// One red pixel with a string vector of 4 bytes whose one string runs past them, over what reads
// as a string attribute holding a channel list of `count` channels: the core library reads the
// whole string and then that channel list as the next attribute.
Bytes with_channel_list_past_a_string_vector(int count) {
  test::OpenExrAnatomy anatomy = one_red_pixel();
  const Bytes hidden = channel_list_attribute(count);
  const Bytes cover = attribute_bytes("cover", "string", static_cast<std::uint32_t>(1 + hidden.size()), {'x'});
  Bytes value;
  test::append_le32(value, static_cast<std::uint32_t>(cover.size()));
  value.insert(value.end(), cover.begin(), cover.end());
  value.insert(value.end(), hidden.begin(), hidden.end());
  anatomy.add_attribute("notes", "stringvector", 4, value);
  return test::put_together(anatomy);
}

// One red pixel with integer attributes up to `count` attributes in all.
Bytes with_attributes(int count) {
  test::OpenExrAnatomy anatomy = one_red_pixel();
  const Bytes value = {1, 0, 0, 0};
  for (int a = red_pixel_attributes; a < count; ++a) {
    anatomy.add_attribute(std::string(1, 'a').append(std::to_string(100000 + a)), "int", 4, value);
  }
  return test::put_together(anatomy);
}

// Up to the limits a header reads and its image decodes; one channel (of any list, wherever the
// core library reads one) or attribute more and it is refused before the library reads it, naming
// what it counted, as are the hostile headers of 50,000.
TEST(OpenExrHeader, ChannelsAndAttributesPastTheLimitsAreRefusedNamingTheCount) {
  const auto channels = static_cast<int>(most_channels), attributes = static_cast<int>(most_attributes);
  const struct {
    const char* name;
    Bytes bytes;
    const char* refusal;  // what the refusal names, or none
  } cases[] = {
      {"channels at the limit", with_channels(channels), nullptr},
      {"a channel more", with_channels(channels + 1), "lists 8193 channels, more than the 8192"},
      {"a second channel list to the limit", with_second_channel_list(channels - 1), nullptr},
      {"a second channel list past it", with_second_channel_list(channels), "lists 8193 channels"},
      {"a second list within the first's declared size", with_channel_list_within_the_first(channels),
       "lists 8193 channels"},
      {"a second list past a string vector's declared size", with_channel_list_past_a_string_vector(channels),
       "lists 8193 channels"},
      {"attributes at the limit", with_attributes(attributes), nullptr},
      {"an attribute more", with_attributes(attributes + 1), "holds 8193 attributes, more than the 8192"},
  };
  for (const auto& c : cases) {
    const auto decoded = image_codecs::decode(c.bytes);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(decoded) << c.name << ": " << decoded.error();
    } else if (decoded) {
      ADD_FAILURE() << c.name << ": decoded";
    } else {
      EXPECT_NE(decoded.error().find(c.refusal), std::string::npos) << c.name << ": " << decoded.error();
    }
  }
  int costly = 0;
  for (const test::HostileImage& image : test::hostile_openexr_images()) {
    // The sound costly files are read (in time of their samples).
    if (!image.costly_header || image.outcome != test::HostileOutcome::refused) continue;
    ++costly;
    const auto info = image_codecs::inspect(image.bytes);
    ASSERT_FALSE(info) << image.name;
    EXPECT_NE(info.error().find(image.name.find("attributes") != std::string::npos ? " attributes, more than"
                                                                                   : " channels, more than"),
              std::string::npos)
        << image.name << ": " << info.error();
  }
  EXPECT_EQ(costly, 3);
}

// A file flagged as of several parts that holds more than one is refused as such before the core
// library reads its headers (whose parts it would list one copy of the list at a time), even where
// those headers are not those of parts; one that holds a single part is read, flagged or not.
TEST(OpenExrHeader, SeveralPartsAreRefusedBeforeTheirHeadersAreReadAndOnePartIsRead) {
  Bytes flagged = test::put_together(one_red_pixel());
  flagged[5] |= 0x10;
  test::ExrRecipe recipe;
  const struct {
    const char* name;
    Bytes bytes;
    bool read;
  } cases[] = {
      {"a single-part file flagged as of several parts", flagged, false},
      {"two parts", test::write_openexr_parts(recipe, 2), false},
      {"a hundred parts", test::write_openexr_parts(recipe, 100), false},
      {"one part flagged as several",
       test::put_together_as_the_one_part_of_several(test::take_apart(test::write_openexr_parts(recipe, 1))), true},
      {"one part as OpenEXR's multi-part writer leaves it, unflagged", test::write_openexr_parts(recipe, 1), true},
  };
  for (const auto& c : cases) {
    const auto info = image_codecs::inspect(c.bytes);
    if (c.read) {
      EXPECT_TRUE(info) << c.name << ": " << info.error();
    } else if (info) {
      ADD_FAILURE() << c.name << ": read";
    } else {
      EXPECT_EQ(info.error(), image_codecs::openexr::several_parts()) << c.name;
    }
  }
}

// A header whose reading takes the core library more than the allowance headers are read within
// names that allowance, not a working memory the header would have declared: a string vector of
// two million empty strings, each of which the library allocates apart.
TEST(OpenExrHeader, AHeaderPastTheHeaderAllowanceNamesIt) {
  test::OpenExrAnatomy anatomy = one_red_pixel();
  const Bytes empty_strings(std::size_t{4} << 21, 0);
  anatomy.add_attribute("notes", "stringvector", static_cast<std::uint32_t>(empty_strings.size()), empty_strings);
  const auto info = image_codecs::inspect(test::put_together(anatomy));
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), image_codecs::beyond_header_memory(image_codecs::ImageFormat::openexr));
}

}  // namespace
}  // namespace morvalen
