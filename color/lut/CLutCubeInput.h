#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "color/lut/CLut.h"
#include "gpu/TextureInput.h"

namespace morvalen {

// A 3D LUT uploaded from float data: size³ entries of four floats, red fastest, into a
// size × size × size rgba32float texture.
class CLutCubeInput : public CLut, private TextureInput {
public:
  explicit CLutCubeInput(const void* command_queue);
  ~CLutCubeInput() override;

  std::shared_ptr<TextureHolder>& get_texture() override { return TextureInput::get_texture(); }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return TextureInput::get_texture(); }
  std::size_t get_lut_size() const override { return lut_size_; }
  Type get_lut_type() const override { return type_3d; }

  // Set the size, then upload: the pointer form reads exactly size³ entries; the vector form
  // refuses a vector shorter than that (code 503). The size is kept after a failed load.
  Error load_from_data(float* data, std::size_t lut_size) override;
  Error load_from_data(const std::vector<float>& data, std::size_t lut_size) override;

  // The largest size the device of this input's queue holds in a 3D texture.
  std::size_t get_max_lut_size() const;

private:
  const void* command_queue_;
  std::uint64_t lut_size_ = 0;
};

// Reads a cube file from the stream (see CubeParser) and uploads it into `lut`. Every failure
// is thrown as an Error: the parser's, a table whose entry count is not size³ (504), and the
// upload's own.
std::istream& operator>>(std::istream& stream, CLutCubeInput& lut);

}  // namespace morvalen
