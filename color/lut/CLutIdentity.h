#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "color/lut/CLut.h"
#include "gpu/Function.h"

namespace morvalen {

// Identity LUTs, made on the GPU: each constructor makes its texture and runs its identity
// function over it once ("kernel_make1DLut", "kernel_make2DLut", "kernel_make3DLut"), committed
// on the queue and waited for only when `wait` is set. Failures to find the function or make the
// texture are thrown.

// A 1D identity of N entries: a row of N texels (rgba32float).
class CLut1DIdentity : public Function, public CLut {
public:
  CLut1DIdentity(const void* command_queue, std::size_t lut_size, bool wait, const std::string& library_path);
  ~CLut1DIdentity() override;

  std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
  std::size_t get_lut_size() const override { return lut_size_; }
  Type get_lut_type() const override { return type_1d; }

private:
  std::shared_ptr<TextureHolder> texture_;
  std::uint64_t lut_size_;
};

// A square identity asked for with N entries per axis: an image of side L³ with L the
// truncated square root of N, holding the L²-point identity in the Hald layout (rgba32float).
// N = 64 gives a 512 × 512 image; N = 33 gives level 5 and 125 × 125, and the size stays 33.
class CLut2DIdentity : public Function, public CLut {
public:
  CLut2DIdentity(const void* command_queue, std::size_t lut_size, bool wait, const std::string& library_path);
  ~CLut2DIdentity() override;

  std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
  std::size_t get_lut_size() const override { return lut_size_; }
  Type get_lut_type() const override { return type_2d; }
  std::uint64_t get_level() const { return level_; }

private:
  std::shared_ptr<TextureHolder> texture_;
  std::uint64_t level_;
  std::uint64_t lut_size_;
};

// A 3D identity of N × N × N texels in the 3D pixel format (rgba16float).
class CLut3DIdentity : public Function, public CLut {
public:
  CLut3DIdentity(const void* command_queue, std::uint32_t lut_size, bool wait, const std::string& library_path);
  ~CLut3DIdentity() override;

  std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
  std::size_t get_lut_size() const override { return lut_size_; }
  Type get_lut_type() const override { return type_3d; }

private:
  std::shared_ptr<TextureHolder> texture_;
  std::uint32_t lut_size_;
};

}  // namespace morvalen
