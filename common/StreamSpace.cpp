/*
 * Defines the default stream space and serialises a space into the two byte layouts that the
 * shader library declares. The Metal image carries matrices with count headers, and the packed
 * form carries bare matrix elements and flattened fields. Both serialisers start from a
 * zero-filled array and memcpy each numeric field to the offsetof position of the library's
 * struct, so padding and unwritten slots stay zero. Bytes are copied in host order, which the
 * endianness assertion pins to little-endian.
 */
#include "common/StreamSpace.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <span>

namespace morvalen {

namespace {

// The identity stub's data: size 1 cubed times 4 channels gives exactly these four floats.
constexpr float identity_lut_data[4] = {0.0f, 0.0f, 0.0f, 0.0f};

static_assert(std::endian::native == std::endian::little);

template <typename T>
void put(std::span<std::byte> bytes, std::size_t offset, const T& value) {
  // Fields are copied rather than assigned, so their positions in the array need no alignment.
  std::memcpy(bytes.subspan(offset, sizeof(T)).data(), &value, sizeof(T));
}

void put_bool(std::span<std::byte> bytes, std::size_t offset, bool value) {
  // Written as a single byte holding 0 or 1, whatever the host's bool representation.
  bytes[offset] = std::byte{static_cast<unsigned char>(value ? 1 : 0)};
}

void put_matrix_elements(std::span<std::byte> bytes, std::size_t offset, const math::float4x4& matrix) {
  // memptr gives armadillo's column-major storage, so the 16 floats go column by column.
  std::memcpy(bytes.subspan(offset, 16 * sizeof(float)).data(), matrix.memptr(), 16 * sizeof(float));
}

void put_gamma(std::span<std::byte> bytes, std::size_t offset, const MVLN_GammaParams& gamma) {
  put_bool(bytes, offset + offsetof(MVLN_GammaParams, enabled), gamma.enabled);
  // The six floats are copied as one block starting at base's offset, so the struct's fields from
  // base onward must follow this order with no gaps.
  const std::array fields = {gamma.base,           gamma.lin_side_break,  gamma.lin_side_coeff, gamma.lin_side_offset,
                             gamma.lin_side_slope, gamma.gamma_side_break};
  put(bytes, offset + offsetof(MVLN_GammaParams, base), fields);
}

void put_log(std::span<std::byte> bytes, std::size_t offset, const MVLN_LogParams& log) {
  put_bool(bytes, offset + offsetof(MVLN_LogParams, enabled), log.enabled);
  // The same rule holds for these ten floats, which are copied in this order from base's offset.
  const std::array fields = {
      log.base,           log.log_side_slope, log.log_side_offset, log.lin_side_slope, log.lin_side_offset,
      log.lin_side_break, log.log_side_break, log.linear_slope,    log.linear_offset,  log.log2_base};
  put(bytes, offset + offsetof(MVLN_LogParams, base), fields);
}

// A 4x4 matrix in the image: element counts, a pointer slot left at zero, then the 16 elements
// column by column.
void put_image_matrix(std::span<std::byte> bytes, std::size_t offset, const math::float4x4& matrix) {
  using shaders::abi::MatrixImage;
  put(bytes, offset + offsetof(MatrixImage, rows), std::uint64_t{4});
  put(bytes, offset + offsetof(MatrixImage, columns), std::uint64_t{4});
  put(bytes, offset + offsetof(MatrixImage, elements), std::uint64_t{16});
  put(bytes, offset + offsetof(MatrixImage, vector_state), std::uint32_t{0});
  // The memory state comes from the shader library's constant and not from the host matrix.
  put(bytes, offset + offsetof(MatrixImage, memory_state), shaders::abi::matrix_image_memory_state);
  put_matrix_elements(bytes, offset + offsetof(MatrixImage, values), matrix);
}

// The LUT parameters without their pointer, in the image or the packed form.
template <typename Params>
void put_lut(std::span<std::byte> bytes, std::size_t offset, const LutParams& lut) {
  put_bool(bytes, offset + offsetof(Params, enabled), lut.enabled);
  // Params gives only the offsets, and the widths are those of LutParams' own fields.
  put(bytes, offset + offsetof(Params, size), lut.size);
  put(bytes, offset + offsetof(Params, channels), lut.channels);
}

}  // namespace

namespace ocio::MORVALEN_MLUT_FC {
const MVLN_GammaParams gamma_parameters{true, 10.0f / 9.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
}

LutParams stream_space_transform_lut_identity() { return {false, 1, 4, identity_lut_data}; }

// Both matrices are identity and both LUTs are the stub, which owns nothing, so copies of a
// default space share only static data.
_MVLN_StreamSpace_::_MVLN_StreamSpace_()
    : type(MVLN_StreamSpace_Type_Transform),
      expandable(false),
      transform_func{true, math::float4x4(arma::fill::eye), math::float4x4(arma::fill::eye),
                     MVLN_StreamSpace_Params{MVLN_GammaParams{}, MVLN_LogParams{}}},
      transform_lut{true, stream_space_transform_lut_identity(), stream_space_transform_lut_identity()},
      id("rec_709_g22"),
      name("Rec.709") {}

_MVLN_StreamSpace_ stream_space_identity() { return _MVLN_StreamSpace_{}; }

std::array<std::byte, stream_space_metal_argument_size> stream_space_metal_argument(const _MVLN_StreamSpace_& space) {
  using Image = shaders::abi::StreamSpaceImage;
  // Zero-initialised, so every slot not written below reads as zero.
  std::array<std::byte, stream_space_metal_argument_size> bytes{};
  // The enum goes in as a 32-bit integer, its underlying type.
  put(bytes, offsetof(Image, type), static_cast<std::int32_t>(space.type));
  put_bool(bytes, offsetof(Image, expandable), space.expandable);
  const MVLN_StreamSpace_TransformFunc& func = space.transform_func;
  // A nested member path in offsetof gives a field's position inside the embedded struct.
  put_bool(bytes, offsetof(Image, transform_func.is_identity), func.is_identity);
  put_image_matrix(bytes, offsetof(Image, transform_func.cs_forward_matrix), func.cs_forward_matrix);
  put_image_matrix(bytes, offsetof(Image, transform_func.cs_inverse_matrix), func.cs_inverse_matrix);
  put_gamma(bytes, offsetof(Image, transform_func.gamma), func.cs_params.gamma);
  put_log(bytes, offsetof(Image, transform_func.log), func.cs_params.log);
  put_bool(bytes, offsetof(Image, transform_lut.is_identity), space.transform_lut.is_identity);
  put_lut<LutParams>(bytes, offsetof(Image, transform_lut.forward), space.transform_lut.forward);
  put_lut<LutParams>(bytes, offsetof(Image, transform_lut.inverse), space.transform_lut.inverse);
  return bytes;
}

std::array<std::byte, stream_space_packed_argument_size> stream_space_packed_argument(const _MVLN_StreamSpace_& space) {
  using Packed = shaders::abi::StreamSpacePacked;
  using shaders::abi::PackedLutParams;
  std::array<std::byte, stream_space_packed_argument_size> bytes{};
  put(bytes, offsetof(Packed, type), static_cast<std::int32_t>(space.type));
  put_bool(bytes, offsetof(Packed, expandable), space.expandable);
  const MVLN_StreamSpace_TransformFunc& func = space.transform_func;
  put_bool(bytes, offsetof(Packed, transform_func_is_identity), func.is_identity);
  // Unlike the image, the packed form has no count header, only 16 column-major floats.
  put_matrix_elements(bytes, offsetof(Packed, cs_forward_matrix), func.cs_forward_matrix);
  put_matrix_elements(bytes, offsetof(Packed, cs_inverse_matrix), func.cs_inverse_matrix);
  put_gamma(bytes, offsetof(Packed, gamma), func.cs_params.gamma);
  put_log(bytes, offsetof(Packed, log), func.cs_params.log);
  put_bool(bytes, offsetof(Packed, transform_lut_is_identity), space.transform_lut.is_identity);
  // PackedLutParams supplies the offsets here, so the same LutParams values land in the packed
  // layout.
  put_lut<PackedLutParams>(bytes, offsetof(Packed, forward), space.transform_lut.forward);
  put_lut<PackedLutParams>(bytes, offsetof(Packed, inverse), space.transform_lut.inverse);
  return bytes;
}

}  // namespace morvalen
