#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "color/ColorTesting.h"
#include "color/lut/CLutCubeInput.h"
#include "color/lut/CubeParser.h"
#include "common/EscapedText.h"
#include "support/TerminalSafeText.h"

namespace morvalen {
namespace {

// The parser as the extraction into a LUT input starts it.
Error parse(const std::string& text, CubeParser& parser) {
  std::istringstream in(text);
  try {
    in >> parser;
  } catch (const Error& error) {
    return error;
  }
  return {};
}

std::string cube_of(int size, int entries) {
  std::ostringstream text;
  text << "LUT_3D_SIZE " << size << "\n";
  for (int i = 0; i < entries; ++i) text << i * 0.01 << " 0.5 1\n";
  return text.str();
}

// Keywords in any case, titles, comments, blank lines, leading and trailing blanks and CRLF
// endings all read the same; entries keep file order, each with alpha 1.
TEST(CubeParser, ReadsTheFormatInAllItsSpellings) {
  const std::string variants[] = {
      "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n",
      "TITLE \"my look\" v2\r\n# a comment\r\n  lut_3d_size   2 \r\n\r\n   # indented comment\r\n"
      "DOMAIN_MIN 0 0 0\r\nDomain_Max 1 1 1\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n1 1 0\r\n0 0 1\r\n1 0 1\r\n0 1 1\r\n1 1 1",
      "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\nLut_3d_Size 2\n",
  };
  for (const std::string& text : variants) {
    SCOPED_TRACE(text);
    CubeParser parser;
    ASSERT_FALSE(parse(text, parser));
    EXPECT_EQ(parser.lut_size, 2u);
    ASSERT_EQ(parser.data.size(), 32u);
    EXPECT_EQ((std::vector<float>(parser.data.begin() + 4, parser.data.begin() + 8)), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(parser.data[31], 1.0f);
  }
  CubeParser parser;
  ASSERT_FALSE(parse("DOMAIN_MIN -0.5 0 0.25\nDOMAIN_MAX 2 3 4e0\nLUT_3D_SIZE 1\n0.5x 1 1\n", parser));
  EXPECT_EQ(parser.domain_min, (std::array<float, 3>{-0.5f, 0.0f, 0.25f}));
  EXPECT_EQ(parser.domain_max, (std::array<float, 3>{2.0f, 3.0f, 4.0f}));
  EXPECT_EQ(parser.data[0], 0.5f);  // reading stops at the first character that ends the number
}

// Each refusal: its code and message, naming the failing line (blank and comment lines count).
TEST(CubeParser, RefusalsNameTheirLine) {
  const struct {
    std::string text;
    int code;
    std::string message;
  } cases[] = {
      {"LUT_3D_SIZE 2\n0 0 0\nLUT_1D_SIZE 4\n", 300, "1D Cube format is not supported"},
      {"lut_2d_size 4\n", 300, "2D Cube format is not supported"},
      {"0 0 0\n", 504, "Morvalen error: 3D lut has 0 size..."},
      {"", 504, "Morvalen error: 3D lut has 0 size..."},
      {"LUT_3D_SIZE\n", 504, "Morvalen error: 3D lut size is not correct at line: 1"},
      {"\n#\nLUT_3D_SIZE two\n", 504, "Morvalen error: 3D lut size is not correct at line: 3"},
      {"LUT_3D_SIZE 2\n\n\n# x\n0 0 0\n1 0 0\n 0 1 0 1 \n", 504,
       "Morvalen error: 3D lut data [0 1 0 1] is not correct at line: 7"},
      {"LUT_3D_INPUT_RANGE 0 1\n", 504,
       "Morvalen error: 3D lut data [LUT_3D_INPUT_RANGE 0 1] is not correct at line: 1"},
      {"DOMAIN_MIN 0 0\n", 504, "Morvalen error: 3D lut domain min is not correct at line: 1"},
      {"DOMAIN_MAX 0 0 x\n", 504, "Morvalen error: 3D lut domain max is not correct at line: 1"},
      {"0 0 abc\n", 504, "Morvalen error: 3D lut data [0 0 abc] is not correct at line: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CubeParser parser;
    const Error error = parse(c.text, parser);
    EXPECT_EQ(error.value(), c.code);
    EXPECT_EQ(error.message(), c.message);
  }
}

// A line that is not read is quoted with its control characters, backslashes and bytes of no
// UTF-8 character escaped. Whatever a file's lines hold, written over a sound file at every place
// or in a line longer than a message holds, no refusal shows a terminal more than characters.
TEST(CubeParser, RefusalsQuoteTheFilesTextEscaped) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"\x1b[7mX\x07 0 0\n", "Morvalen error: 3D lut data [\\x1b[7mX\\x07 0 0] is not correct at line: 1"},
      {"0 0 \x9b[2J\n", "Morvalen error: 3D lut data [0 0 \\x9b[2J] is not correct at line: 1"},
      {"0\t0 \xc2\x9b\xc0\xaf\\ caf\xc3\xa9\n",
       "Morvalen error: 3D lut data [0\\x090 \\xc2\\x9b\\xc0\\xaf\\\\ caf\xc3\xa9] is not correct at line: 1"},
  };
  for (const auto& c : cases) {
    CubeParser parser;
    EXPECT_EQ(parse(c.text, parser).message(), c.message);
  }
  const std::string hostile = "\x1b[7mX\x07\x9b[2J\xc2\x9b\xc0\xaf\xed\xa0\x80";
  const std::string sound = "TITLE \"look\"\nDOMAIN_MIN 0 0 0\n" + cube_of(2, 8);
  // Lines longer than a message holds, the second cut inside a character.
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "\xc3\xa9";
  std::vector<std::string> texts = {"0 0 " + std::string(1000, 'x') + hostile + "\n",
                                    "0 0 " + std::string(601, 'x') + accents + "\n"};
  for (std::size_t at = 0; at < sound.size(); ++at) {
    texts.push_back(sound);
    texts.back().replace(at, std::min(hostile.size(), sound.size() - at), hostile);
  }
  for (const std::string& text : texts) {
    CubeParser parser;
    const std::string message = parse(text, parser).message();
    const auto unsafe = test::terminal_unsafe_at(message);
    EXPECT_FALSE(unsafe) << "at byte " << *unsafe << " of the refusal of " << escaped_text(text);
  }
}

// A size line beyond the largest 3D texture (2048 on this device), or one whose cube would
// overflow, is an incorrect size line; a size the device allows reserves a bounded table, so a
// three-line file cannot ask for gigabytes.
TEST(CubeParser, SizeLinesAreBounded) {
  for (const char* size : {"2049", "4194304", "18446744073709551615", "-1"}) {
    SCOPED_TRACE(size);
    CubeParser parser;
    const Error error = parse(std::string("LUT_3D_SIZE ") + size + "\n", parser);
    EXPECT_EQ(error.value(), 504);
    EXPECT_EQ(error.message(), "Morvalen error: 3D lut size is not correct at line: 1");
    EXPECT_EQ(parser.data.capacity(), 0u);
  }
  CubeParser parser;
  ASSERT_FALSE(parse("LUT_3D_SIZE 2048\n", parser));
  EXPECT_LE(parser.data.capacity(), CubeParser::reserve_limit * 4);
}

TEST(CubeParser, ToFloatReadsTheStartOfAWord) {
  float value = 7.0f;
  EXPECT_FALSE(to_float(value, ""));
  EXPECT_FALSE(to_float(value, "x1"));
  EXPECT_EQ(value, 7.0f);
  EXPECT_TRUE(to_float(value, "-1.5e-1tail"));
  EXPECT_EQ(value, -0.15f);
}

class CubeInputTest : public test::ColorTest {};

// A cube stream becomes a size³ 3D texture of the entries.
TEST_F(CubeInputTest, ACubeStreamBecomesA3DLut) {
  CLutCubeInput lut(queue());
  std::istringstream in(cube_of(2, 8));
  in >> lut;
  EXPECT_EQ(lut.get_lut_type(), CLut::type_3d);
  EXPECT_EQ(lut.get_lut_size(), 2u);
  const TextureHolder& texture = *lut.get_texture();
  EXPECT_EQ(texture.get_width(), 2u);
  EXPECT_EQ(texture.get_depth(), 2u);
  EXPECT_EQ(texture.get_pixel_format(), TextureDesc::rgba32float);
  const auto texels = test::texels_of(texture);
  EXPECT_FLOAT_EQ(texels[7][0], 0.07f);
  EXPECT_EQ(texels[7][3], 1.0f);
}

// A table shorter or longer than size³ is not a LUT: reading it throws 504 and loads nothing;
// a parser error is thrown as it is.
TEST_F(CubeInputTest, TablesThatDoNotFillTheCubeAreRefused) {
  for (const int entries : {7, 9, 0}) {
    SCOPED_TRACE(entries);
    CLutCubeInput lut(queue());
    std::istringstream in(cube_of(2, entries));
    try {
      in >> lut;
      ADD_FAILURE() << "no error thrown";
    } catch (const Error& error) {
      EXPECT_EQ(error.value(), 504);
      EXPECT_EQ(error.message(),
                "Morvalen error: 3D lut has " + std::to_string(entries) + " entries where its size 2 needs 8");
    }
    EXPECT_EQ(lut.get_texture(), nullptr);
  }
  CLutCubeInput lut(queue());
  std::istringstream in("LUT_1D_SIZE 2\n");
  EXPECT_THROW(in >> lut, Error);
}

// The vector load refuses data shorter than size³ entries; the size is kept all the same.
TEST_F(CubeInputTest, ShortDataIsRefusedByTheVectorLoad) {
  CLutCubeInput lut(queue());
  EXPECT_EQ(lut.load_from_data(std::vector<float>(33 * 33 * 33 * 4 - 1), 33).value(), 503);
  EXPECT_EQ(lut.get_lut_size(), 33u);
  ASSERT_FALSE(lut.load_from_data(std::vector<float>(33 * 33 * 33 * 4), 33));
  EXPECT_EQ(lut.get_texture()->get_depth(), 33u);
}

}  // namespace
}  // namespace morvalen
