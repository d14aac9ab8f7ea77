#pragma once

#include <cstddef>
#include <memory>

#include "common/Math.h"

namespace morvalen {

class MemoryHolder;
class TextureHolder;
struct _MVLN_StreamSpace_;

// Binds the arguments of one compute function, one per call, each at the argument index the
// kernel fixes, and turns a grid into a threadgroup layout. Values are bound as their own bytes,
// little-endian and unpadded: a float3 is 12 bytes, a 3×3 matrix 36 bytes column by column.
class CommandEncoder {
public:
  // A grid in threads.
  struct Size {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t depth = 0;
  };

  // The layout of one dispatch.
  struct ComputeSize {
    Size threadgroups;
    Size threads_per_threadgroup;
    std::size_t threadgroup_count = 0;  // threadgroups.width × threadgroups.height
  };

  virtual std::size_t get_block_max_size() const = 0;
  virtual ComputeSize ask_compute_size(std::size_t width, std::size_t height, std::size_t depth) const = 0;
  virtual ComputeSize ask_compute_size(Size size);
  virtual ComputeSize ask_compute_size(const std::shared_ptr<TextureHolder>& texture);

  virtual void set(const std::shared_ptr<TextureHolder>& texture, int index) = 0;
  virtual void set(const std::shared_ptr<MemoryHolder>& buffer, int index) = 0;
  virtual void set(const void* bytes, std::size_t length, int index) = 0;

  virtual void set(bool value, int index);
  virtual void set(char value, int index);
  virtual void set(signed char value, int index);
  virtual void set(short value, int index);
  virtual void set(int value, int index);
  virtual void set(unsigned char value, int index);
  virtual void set(unsigned short value, int index);
  virtual void set(unsigned int value, int index);
  virtual void set(float value, int index);
  virtual void set(const math::float2& value, int index);
  virtual void set(const math::float3& value, int index);
  virtual void set(const math::float4& value, int index);
  virtual void set(const arma::Mat<float>::fixed<2, 2>& value, int index);
  virtual void set(const arma::Mat<float>::fixed<3, 3>& value, int index);
  virtual void set(const arma::Mat<float>::fixed<4, 4>& value, int index);
  virtual void set(const math::uint2& value, int index);
  virtual void set(const math::uint3& value, int index);
  virtual void set(const math::uint4& value, int index);
  virtual void set(const math::int2& value, int index);
  virtual void set(const math::int3& value, int index);
  virtual void set(const math::int4& value, int index);
  virtual void set(const math::bool2& value, int index);
  virtual void set(const math::bool3& value, int index);
  virtual void set(const math::bool4& value, int index);
  // The packed 236-byte form of the record; the Metal encoder binds the 480-byte image instead.
  virtual void set(const _MVLN_StreamSpace_& space, int index);

  virtual ~CommandEncoder() = default;
};

}  // namespace morvalen
