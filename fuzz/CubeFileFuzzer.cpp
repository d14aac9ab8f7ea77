// A cube file read into a LUT input that already holds a LUT.
//   - A file that is refused throws an Error, and the LUT input keeps its texture.
//   - A file that is read becomes a size³ texture holding the parser's entries.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "color/lut/CLutCubeInput.h"
#include "color/lut/CubeParser.h"
#include "gpu/TextureHolder.h"
#include "support/Harness.h"
#include "support/Queue.h"

namespace fuzz = morvalen::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz::text_of(data, size));
  morvalen::CLutCubeInput lut(fuzz::command_queue());
  fuzz::require(!lut.load_from_data(std::vector<float>(2 * 2 * 2 * 4, 0.5f), 2), "the harness's own LUT loads");
  const auto previous = lut.get_texture();

  std::istringstream in(text);
  try {
    in >> lut;
  } catch (const morvalen::Error& error) {
    fuzz::require(lut.get_texture() == previous, "a refused cube file keeps the LUT", error.message());
    return 0;
  }

  morvalen::CubeParser parser;
  parser.max_lut_size = lut.get_max_lut_size();
  std::istringstream again(text);
  again >> parser;
  const auto& texture = lut.get_texture();
  fuzz::require(texture != nullptr && texture != previous, "a cube file that is read replaces the LUT");
  const std::size_t points = lut.get_lut_size();
  fuzz::require(texture->get_width() == points && texture->get_height() == points && texture->get_depth() == points,
                "the LUT's texture is size³");
  std::vector<float> texels;
  fuzz::require(!texture->get_contents(texels), "the LUT's texels can be read");
  fuzz::require(texels.size() >= parser.data.size() &&
                    std::memcmp(texels.data(), parser.data.data(), parser.data.size() * sizeof(float)) == 0,
                "the LUT holds the file's entries");
  return 0;
}
