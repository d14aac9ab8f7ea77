/*
 * Implements the convenience overloads of CommandEncoder on top of its abstract primitives. Each
 * scalar, vector and matrix overload hands a pointer to the value's own bytes to the virtual
 * set(bytes, length, index). The Size and texture forms of ask_compute_size reduce to the width,
 * height, depth form. A derived encoder supplies only the primitives, and any overload here can
 * still be overridden.
 */
#include "gpu/CommandEncoder.h"

#include "common/StreamSpace.h"
#include "gpu/TextureHolder.h"

namespace morvalen {

namespace {

// Binds the contiguous element storage of a fixed vector or matrix: memptr() points at n_elem
// elements of elem_type. For example, a 4×4 float matrix gives 16 × 4 = 64 bytes and an int2 gives
// 2 × 4 = 8 bytes, sent through the encoder's virtual raw-bytes set.
template <typename T>
void set_elements(CommandEncoder& encoder, T const& value, int index) {
  encoder.set(value.memptr(), value.n_elem * sizeof(typename T::elem_type), index);
}

}  // namespace

CommandEncoder::ComputeSize CommandEncoder::ask_compute_size(Size size) {
  return ask_compute_size(size.width, size.height, size.depth);
}

// The grid is the texture's own width, height and depth, so the dispatch is sized at one thread
// per texel along each axis.
CommandEncoder::ComputeSize CommandEncoder::ask_compute_size(const std::shared_ptr<TextureHolder>& texture) {
  const TextureDesc desc = texture->get_desc();
  return ask_compute_size(desc.width, desc.height, desc.depth);
}

// Each scalar is bound from the by-value parameter, whose address dies when the call returns. The
// raw-bytes set must therefore consume or copy the bytes before it returns.
void CommandEncoder::set(bool value, int index) { set(&value, sizeof(value), index); }
void CommandEncoder::set(char value, int index) { set(&value, sizeof(value), index); }
void CommandEncoder::set(signed char value, int index) { set(&value, sizeof(value), index); }
void CommandEncoder::set(short value, int index) { set(&value, sizeof(value), index); }
void CommandEncoder::set(int value, int index) { set(&value, sizeof(value), index); }
void CommandEncoder::set(unsigned char value, int index) { set(&value, sizeof(value), index); }
void CommandEncoder::set(unsigned short value, int index) { set(&value, sizeof(value), index); }
void CommandEncoder::set(unsigned int value, int index) { set(&value, sizeof(value), index); }
void CommandEncoder::set(float value, int index) { set(&value, sizeof(value), index); }
void CommandEncoder::set(const math::float2& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::float3& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::float4& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const arma::Mat<float>::fixed<2, 2>& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const arma::Mat<float>::fixed<3, 3>& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const arma::Mat<float>::fixed<4, 4>& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::uint2& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::uint3& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::uint4& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::int2& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::int3& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::int4& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::bool2& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::bool3& value, int index) { set_elements(*this, value, index); }
void CommandEncoder::set(const math::bool4& value, int index) { set_elements(*this, value, index); }

// The record is first turned into its packed byte form by stream_space_packed_argument. That local
// buffer is bound through the raw-bytes set, which must consume it within the call.
void CommandEncoder::set(const _MVLN_StreamSpace_& space, int index) {
  const auto bytes = stream_space_packed_argument(space);
  set(bytes.data(), bytes.size(), index);
}

}  // namespace morvalen
