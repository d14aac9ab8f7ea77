#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "color/lut/CLut.h"
#include "common/StreamSpace.h"
#include "gpu/Function.h"

namespace morvalen {

// A LUT converted into another layout kind and size, all on the GPU in the constructor: an
// identity of the target kind is made, then one conversion function writes into each of its
// texels the source's output for that texel's identity colour (exact at the target's lattice,
// shaders/color/LutConversionFunction.cpp). A HALD source is first reinterpreted as a 3D LUT.
// The conversion is always waited for. The space and direction are kept and play no part.
class CLutTransform : public CLut {
public:
  // `lut_size` 0 keeps the source's size. A HALD source with a HALD target is refused
  // (std::invalid_argument). GPU failures are thrown.
  CLutTransform(const void* command_queue, const CLut& source, Type type, std::size_t lut_size,
                const _MVLN_StreamSpace_& space, MVLN_TransformDirection direction, bool wait,
                const std::string& library_path);
  ~CLutTransform() override;

  std::shared_ptr<TextureHolder>& get_texture() override;
  const std::shared_ptr<TextureHolder>& get_texture() const override;
  std::size_t get_lut_size() const override { return lut_size_; }
  Type get_lut_type() const override { return type_; }

  // The conversion function that ran ("kernel_passthrough" until one is chosen).
  const std::string& get_kernel_name() const { return kernel_name_; }
  const _MVLN_StreamSpace_& get_space() const { return space_; }
  MVLN_TransformDirection get_direction() const { return direction_; }

private:
  // Chooses the function and makes the identity of the target kind; true when it has a texture.
  bool initializer(const void* command_queue, const CLut& source, Type type);

  _MVLN_StreamSpace_ space_;
  MVLN_TransformDirection direction_;
  std::shared_ptr<CLut> result_;
  std::shared_ptr<CLut> hald_;
  std::uint64_t lut_size_;
  Type type_;
  std::string kernel_name_;
};

// A HALD LUT as a 3D LUT: the source texture's texels (rgba32float), read back in storage
// order, become the N³ entries of an N × N × N rgba32float texture, N the source's size. A
// source of another format or with fewer than N³ texels is refused (std::invalid_argument).
class CLutHaldTo3DTransform : public CLut {
public:
  CLutHaldTo3DTransform(const void* command_queue, const CLut& source);
  ~CLutHaldTo3DTransform() override;

  std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
  std::size_t get_lut_size() const override { return lut_size_; }
  Type get_lut_type() const override { return type_3d; }

private:
  std::shared_ptr<TextureHolder> texture_;
  std::uint64_t lut_size_;
};

// One run of a conversion function in its constructor: the target at indexes 0 and 1, the
// source at 2, over the target's size.
class CLutTransformFunction : public Function {
public:
  CLutTransformFunction(const void* command_queue, const std::string& kernel_name,
                        const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& target,
                        bool wait, const std::string& library_path);
  ~CLutTransformFunction() override;
};

}  // namespace morvalen
