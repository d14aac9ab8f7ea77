// Refusals quote the libraries' words, and those quote the file: a refusal shows a terminal no
// control character and no byte that is not UTF-8, whatever text the file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/EscapedText.h"
#include "common/image/ImageCodecs.h"
#include "support/OrdinaryImages.h"
#include "support/TerminalSafeText.h"
#include "support/hostile/HostileImages.h"
#include "support/hostile/OpenExrAnatomy.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What decoding may allocate at most, so that no test run decodes gigabytes.
constexpr std::uint64_t most_decoded_bytes = std::uint64_t{256} << 20;

// The refusal of `bytes` by inspection or, within the test's limit, by decoding; nothing when
// they decode or are past that limit.
std::optional<std::string> refusal_of(const Bytes& bytes) {
  const auto info = image_codecs::inspect(bytes);
  if (!info) return info.error();
  if (info->width * info->height * 16 + info->working_bytes > most_decoded_bytes) return std::nullopt;
  const auto decoded = image_codecs::decode(bytes, *info);
  if (!decoded) return decoded.error();
  return std::nullopt;
}

// The hostile image of that name.
const test::HostileImage& hostile_image(const std::string& name) {
  static const std::vector<test::HostileImage> images = test::hostile_images();
  const auto found = std::ranges::find(images, name, &test::HostileImage::name);
  if (found == images.end()) throw std::out_of_range("no hostile image " + name);
  return *found;
}

// The file's text as refusals quote it: in OpenEXR's core library's words, the type of the channel
// list; in this code's, a channel's name.
TEST(RefusalText, QuotesTheFilesTextEscaped) {
  test::OpenExrAnatomy sparse =
      test::take_apart(hostile_image("openexr-zip-chunk-stored-as-it-is-holds-a-line-sampled-every-32.exr").bytes);
  // Channel z, sampled every 32 lines, stays last in the list.
  sparse.set_attribute_value("channels", test::channel_renamed(sparse.attribute_value("channels"), 3, "z\x1b[7m\x07"));
  struct Case {
    std::string what;
    Bytes bytes;
    std::string refusal;
  };
  const Case cases[] = {
      {"the channel list's type", hostile_image("openexr-channels-typed-by-control-sequences.exr").bytes,
       "the OpenEXR data is damaged or cut short (OpenEXR: Required attribute 'channels': Invalid type "
       "'\\x1b[7mX\\x07')"},
      {"a channel's name", test::put_together(sparse),
       "the OpenEXR image stores its channel z\\x1b[7m\\x07, sampled every 32 lines, more sparsely than its chunks "
       "of 16 lines, and the chunk of lines 0 to 15 in 6400 bytes, more than the 6144 in which OpenEXR's core "
       "library locates a chunk: such images are not read"},
  };
  for (const Case& c : cases) {
    const auto refusal = refusal_of(c.bytes);
    ASSERT_TRUE(refusal) << c.what;
    EXPECT_EQ(*refusal, c.refusal) << c.what;
  }
}

// Text a file may hold that a terminal takes for more than characters: ESC, BEL, a raw C1 byte
// and the same in UTF-8, bytes of no character.
const std::string hostile_texts[] = {"\x1b[7mX\x07", "\x9b[2J", "\xc2\x9b[2J", "\xc0\xaf\xed\xa0\x80\xff"};

// The refusals of files that showed a terminal more than characters, by what was done to which file.
class Findings {
public:
  void check(const std::string& where, const Bytes& bytes) {
    const auto refusal = refusal_of(bytes);
    ++checked_;
    if (!refusal || !test::terminal_unsafe_at(*refusal)) return;
    if (found_.size() < 20) found_.push_back(where + ": " + escaped_text(*refusal));
    ++count_;
  }
  void expect_none() const {
    EXPECT_GT(checked_, 0u);
    EXPECT_EQ(count_, 0u) << "of " << checked_ << " files, for instance:\n"
                          << [&] {
                               std::string lines;
                               for (const std::string& line : found_) lines += line + "\n";
                               return lines;
                             }();
  }

private:
  std::vector<std::string> found_;
  std::size_t count_ = 0, checked_ = 0;
};

std::vector<test::OrdinaryImage> every_image() {
  std::vector<test::OrdinaryImage> images = test::ordinary_images();
  for (test::HostileImage& image : test::hostile_images()) images.push_back({image.name, std::move(image.bytes)});
  return images;
}

bool is_openexr(const Bytes& bytes) {
  return bytes.size() >= 4 && bytes[0] == 0x76 && bytes[1] == 0x2f && bytes[2] == 0x31 && bytes[3] == 0x01;
}

// Every OpenEXR attribute's name and type and every channel's name, in each of the sound and
// hostile files, replaced by each hostile text.
void check_openexr_text(const test::OrdinaryImage& image, Findings& findings) {
  test::OpenExrAnatomy anatomy;
  try {
    anatomy = test::take_apart(image.bytes);
  } catch (const std::out_of_range&) {
    return;  // of several parts, or chunks cut short: left to the sweep below
  }
  for (const std::string& text : hostile_texts) {
    for (const std::string& name : anatomy.attribute_names()) {
      test::OpenExrAnatomy renamed = anatomy, retyped = anatomy;
      renamed.rename_attribute(name, text);
      findings.check(image.name + ", attribute " + name + " renamed", test::put_together(renamed));
      retyped.set_attribute_type(name, text);
      findings.check(image.name + ", attribute " + name + " retyped", test::put_together(retyped));
    }
    const auto list = anatomy.attribute_value("channels");
    for (std::size_t c = 0; c < std::min<std::size_t>(test::channel_count(list), 8); ++c) {
      test::OpenExrAnatomy renamed = anatomy;
      renamed.set_attribute_value("channels", test::channel_renamed(list, c, text));
      findings.check(image.name + ", channel " + std::to_string(c) + " renamed", test::put_together(renamed));
    }
  }
}

// Files of every format, sound and hostile, of at most a megabyte: their refusals; those of their
// OpenEXR texts replaced by hostile ones, in files of at most 64 KB (a header of thousands of
// channels or attributes takes seconds to refuse for each change); and those of every file of at
// most 4 KB with the hostile texts written over its bytes at every eighth place of its first
// kilobyte, where the headers and their names lie (the texts, 21 bytes in all, reach each byte
// there from several places).
TEST(RefusalText, OfEveryImageAndItsTextsReplacedShowsOnlyCharacters) {
  constexpr std::size_t largest_file = std::size_t{1} << 20, largest_changed = 64 << 10, largest_swept = 4096,
                        swept = 1024, step = 8;
  std::string all_texts;
  for (const std::string& text : hostile_texts) all_texts += text;
  Findings findings;
  for (const test::OrdinaryImage& image : every_image()) {
    if (image.bytes.size() > largest_file) continue;
    findings.check(image.name, image.bytes);
    if (is_openexr(image.bytes) && image.bytes.size() <= largest_changed) check_openexr_text(image, findings);
    if (image.bytes.size() > largest_swept) continue;
    for (std::size_t at = 0; at < std::min(image.bytes.size(), swept); at += step) {
      Bytes written = image.bytes;
      const std::size_t count = std::min(all_texts.size(), written.size() - at);
      std::copy_n(all_texts.begin(), count, written.begin() + static_cast<std::ptrdiff_t>(at));
      findings.check(image.name + ", written over at " + std::to_string(at), written);
    }
  }
  findings.expect_none();
}

}  // namespace
}  // namespace morvalen
