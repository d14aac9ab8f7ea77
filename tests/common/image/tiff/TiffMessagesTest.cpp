// Every warning and error format string of libtiff 4.5's reading path, as the committed list
// holds them (scripts/libtiff-messages.py extracted it from libtiff's source), is classed once by
// the reader's table, and the table holds nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "common/image/tiff/TiffMessages.h"

namespace morvalen {
namespace {

using image_codecs::tiff::MessageClass;

const std::filesystem::path list_file =
    std::filesystem::path(MORVALEN_TEST_SOURCE_DIR) / "common/image/tiff/libtiff-4.5-messages.txt";

// A format as C writes it: with backslashes before quotes, backslashes and new lines.
std::string unescaped(const std::string& written) {
  std::string format;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] != '\\' || i + 1 == written.size()) {
      format += written[i];
      continue;
    }
    const char escaped = written[++i];
    format += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
  }
  return format;
}

// The list's formats, each with the kinds of message ("error", "warning") that give it.
std::map<std::string, std::set<std::string>> listed_formats() {
  std::ifstream list(list_file);
  std::map<std::string, std::set<std::string>> formats;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line.starts_with("#")) continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      ADD_FAILURE() << "a line without a kind: " << line;
      continue;
    }
    formats[unescaped(line.substr(tab + 1))].insert(line.substr(0, tab));
  }
  return formats;
}

TEST(TiffMessages, EveryMessageOfLibtiffIsClassedOnceAndNothingElseIs) {
  const auto listed = listed_formats();
  ASSERT_GT(listed.size(), 300u) << list_file;
  const auto table = image_codecs::tiff::libtiff_messages();
  for (const auto& [format, kinds] : listed) {
    SCOPED_TRACE(format);
    const auto classed =
        std::ranges::count(table, std::string_view(format), &image_codecs::tiff::LibtiffMessage::format);
    EXPECT_EQ(classed, 1);
    // An error stops what libtiff was doing: it is never harmless.
    if (classed == 1 && kinds.contains("error")) {
      EXPECT_NE(image_codecs::tiff::class_of(format, format), MessageClass::harmless);
    }
  }
  for (const auto& row : table) EXPECT_TRUE(listed.contains(std::string(row.format))) << row.format;
}

// Where libtiff passes on another library's words, those words class the message.
TEST(TiffMessages, WordsPassedOnAreClassedByThoseWords) {
  using image_codecs::tiff::class_of;
  EXPECT_EQ(class_of("%s", "JPEGLib: Insufficient memory (case 4)"), MessageClass::out_of_memory);
  EXPECT_EQ(class_of("%s", "JPEGLib: Corrupt JPEG data: 3 extraneous bytes before marker 0xd9"),
            MessageClass::harmless);
  EXPECT_EQ(class_of("%s", "JPEGLib: Premature end of JPEG file"), MessageClass::damage);
  EXPECT_EQ(class_of("Liblzma error: %s", "LZMADecode: Liblzma error: cannot allocate memory"),
            MessageClass::out_of_memory);
  // zlib's inflateInit, failing for memory, gives no words of its own.
  EXPECT_EQ(class_of("%s", "ZIPSetupDecode: "), MessageClass::out_of_memory);
  EXPECT_EQ(class_of("%s", "PixarLogSetupDecode: (null)"), MessageClass::out_of_memory);
  EXPECT_EQ(class_of("Assuming 8-bit colormap", "Assuming 8-bit colormap"), MessageClass::harmless);
  EXPECT_EQ(class_of("a message of another libtiff %d", "a message of another libtiff 3"), MessageClass::damage);
}

// A tag libtiff leaves out is damage where its decoders or its RGBA interface read it, whichever
// way it was found wanting, and harmless otherwise.
TEST(TiffMessages, TagsLeftOutAreClassedByTheTag) {
  using image_codecs::tiff::class_of;
  struct Case {
    const char* format;
    const char* words;
    MessageClass kind;
  };
  for (const Case& c : {
           Case{"Incompatible type for \"%s\"; tag ignored", "Incompatible type for \"Predictor\"; tag ignored",
                MessageClass::damage},
           Case{"Wrong data type %u for \"%s\"; tag ignored", "Wrong data type 7 for \"Orientation\"; tag ignored",
                MessageClass::damage},
           Case{"Incorrect count for \"%s\"; tag ignored", "Incorrect count for \"YCbCrSubsampling\"; tag ignored",
                MessageClass::damage},
           Case{"IO error during reading of \"%s\"; tag ignored",
                "IO error during reading of \"ColorMap\"; tag ignored", MessageClass::damage},
           Case{"Wrong data type %u for \"%s\"; tag ignored", "Wrong data type 7 for \"RichTIFFIPTC\"; tag ignored",
                MessageClass::harmless},
           Case{"Incorrect value for \"%s\"; tag ignored", "Incorrect value for \"DocumentName\"; tag ignored",
                MessageClass::harmless},
           Case{"incorrect count for field \"%s\", expected %d, got %lu",
                "incorrect count for field \"WhitePoint\", expected 2, got 1", MessageClass::damage},
           Case{"incorrect count for field \"%s\", expected 2, got %lu",
                "incorrect count for field \"YCbCrSubsampling\", expected 2, got 3", MessageClass::damage},
           Case{"incorrect count for field \"%s\", expected 2, got %lu",
                "incorrect count for field \"PageNumber\", expected 2, got 1", MessageClass::harmless},
           Case{"Incorrect count for \"%s\"; tag ignored", "Incorrect count for \"Group3Options\"; tag ignored",
                MessageClass::damage},
           Case{"Ignoring %s since BitsPerSample tag not found",
                "TIFFReadDirectory: Ignoring ColorMap since BitsPerSample tag not found", MessageClass::damage},
           Case{"Ignoring %s because BitsPerSample=%u>24",
                "TIFFReadDirectory: Ignoring TransferFunction because BitsPerSample=32>24", MessageClass::harmless},
       }) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(class_of(c.format, c.words), c.kind);
  }
}

}  // namespace
}  // namespace morvalen
