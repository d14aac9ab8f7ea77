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
  virtual ComputeSize ask_compute_size(std::shared_ptr<TextureHolder> const& texture);

  virtual void set(std::shared_ptr<TextureHolder> const& texture, int index) = 0;
  virtual void set(std::shared_ptr<MemoryHolder> const& buffer, int index) = 0;
  virtual void set(void const* bytes, std::size_t length, int index) = 0;

  virtual void set(bool value, int index);
  virtual void set(char value, int index);
  virtual void set(signed char value, int index);
  virtual void set(short value, int index);
  virtual void set(int value, int index);
  virtual void set(unsigned char value, int index);
  virtual void set(unsigned short value, int index);
  virtual void set(unsigned int value, int index);
  virtual void set(float value, int index);
  virtual void set(math::float2 const& value, int index);
  virtual void set(math::float3 const& value, int index);
  virtual void set(math::float4 const& value, int index);
  virtual void set(arma::Mat<float>::fixed<2, 2> const& value, int index);
  virtual void set(arma::Mat<float>::fixed<3, 3> const& value, int index);
  virtual void set(arma::Mat<float>::fixed<4, 4> const& value, int index);
  virtual void set(math::uint2 const& value, int index);
  virtual void set(math::uint3 const& value, int index);
  virtual void set(math::uint4 const& value, int index);
  virtual void set(math::int2 const& value, int index);
  virtual void set(math::int3 const& value, int index);
  virtual void set(math::int4 const& value, int index);
  virtual void set(math::bool2 const& value, int index);
  virtual void set(math::bool3 const& value, int index);
  virtual void set(math::bool4 const& value, int index);
  // The packed 236-byte form of the record; the Metal encoder binds the 480-byte image instead.
  virtual void set(_MVLN_StreamSpace_ const& space, int index);

  virtual ~CommandEncoder() = default;
};

}  // namespace morvalen
