/*
 * Loads float tables into a 3D rgba32float texture and reads cube files into one. The stream
 * operator parses with a size cap taken from the device, checks that the table holds size³
 * four-float entries, then uploads it.
 */
#include "color/lut/CLutCubeInput.h"

#include "color/lut/CubeParser.h"
#include "gpu/Command.h"

namespace morvalen {

CLutCubeInput::CLutCubeInput(const void* command_queue)
    : TextureInput(command_queue, TextureDesc::rgba32float), command_queue_(command_queue) {}

CLutCubeInput::~CLutCubeInput() = default;

Error CLutCubeInput::load_from_data(float* data, std::size_t lut_size) {
  // The size is stored before the upload, so it stays set even when the upload fails.
  lut_size_ = lut_size;
  return TextureInput::load_from_data(data, lut_size, lut_size, lut_size);
}

Error CLutCubeInput::load_from_data(const std::vector<float>& data, std::size_t lut_size) {
  lut_size_ = lut_size;
  return TextureInput::load_from_data(data, lut_size, lut_size, lut_size);
}

std::size_t CLutCubeInput::get_max_lut_size() const {
  return Command(command_queue_, false).get_texture_info(TextureDesc::type_3d).max_width;
}

std::istream& operator>>(std::istream& stream, CLutCubeInput& lut) {
  CubeParser parser;
  parser.max_lut_size = lut.get_max_lut_size();
  stream >> parser;
  // Four floats per entry: size 33 needs 35937 entries, that is 143748 floats.
  const std::size_t entries = parser.data.size() / 4;
  const std::size_t expected = parser.lut_size * parser.lut_size * parser.lut_size;
  if (entries != expected) {
    throw Error(CommonError::parse_failed, error_string("3D lut has %zu entries where its size %zu needs %zu", entries,
                                                        static_cast<std::size_t>(parser.lut_size), expected));
  }
  if (Error error = lut.load_from_data(parser.data, parser.lut_size)) throw error;
  return stream;
}

}  // namespace morvalen
