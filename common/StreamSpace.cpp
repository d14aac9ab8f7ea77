#include "common/StreamSpace.h"

#include <bit>
#include <cstring>
#include <span>

namespace morvalen {

namespace {

constexpr float identity_lut_data[4] = {0.0f, 0.0f, 0.0f, 0.0f};

static_assert(std::endian::native == std::endian::little);

template <typename T>
void put(std::span<std::byte> bytes, std::size_t offset, const T& value) {
  std::memcpy(bytes.subspan(offset, sizeof(T)).data(), &value, sizeof(T));
}

void put_bool(std::span<std::byte> bytes, std::size_t offset, bool value) {
  bytes[offset] = std::byte{static_cast<unsigned char>(value ? 1 : 0)};
}

void put_matrix_elements(std::span<std::byte> bytes, std::size_t offset, const math::float4x4& matrix) {
  std::memcpy(bytes.subspan(offset, 16 * sizeof(float)).data(), matrix.memptr(), 16 * sizeof(float));
}

void put_gamma(std::span<std::byte> bytes, std::size_t offset, const MVLN_GammaParams& gamma) {
  put_bool(bytes, offset, gamma.enabled);
  const std::array fields = {gamma.base,           gamma.lin_side_break,  gamma.lin_side_coeff, gamma.lin_side_offset,
                             gamma.lin_side_slope, gamma.gamma_side_break};
  put(bytes, offset + 4, fields);
}

void put_log(std::span<std::byte> bytes, std::size_t offset, const MVLN_LogParams& log) {
  put_bool(bytes, offset, log.enabled);
  const std::array fields = {
      log.base,           log.log_side_slope, log.log_side_offset, log.lin_side_slope, log.lin_side_offset,
      log.lin_side_break, log.log_side_break, log.linear_slope,    log.linear_offset,  log.log2_base};
  put(bytes, offset + 4, fields);
}

// A 4x4 matrix in the Metal argument: element count header, a pointer slot left at zero, then
// the 16 elements column by column.
void put_metal_matrix(std::span<std::byte> bytes, std::size_t offset, const math::float4x4& matrix) {
  put(bytes, offset + 0, std::uint64_t{4});    // rows
  put(bytes, offset + 8, std::uint64_t{4});    // columns
  put(bytes, offset + 16, std::uint64_t{16});  // elements
  put(bytes, offset + 24, std::uint32_t{0});   // vector state
  put(bytes, offset + 28, std::uint32_t{3});   // memory state: fixed, inline elements
  put_matrix_elements(bytes, offset + 48, matrix);
}

}  // namespace

namespace ocio::MORVALEN_MLUT_FC {
const MVLN_GammaParams gamma_parameters{true, 10.0f / 9.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
}

LutParams stream_space_transform_lut_identity() { return {false, 1, 4, identity_lut_data}; }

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
  std::array<std::byte, stream_space_metal_argument_size> bytes{};
  put(bytes, 0, static_cast<std::int32_t>(space.type));
  put_bool(bytes, 4, space.expandable);
  put_bool(bytes, 16, space.transform_func.is_identity);
  put_metal_matrix(bytes, 32, space.transform_func.cs_forward_matrix);
  put_metal_matrix(bytes, 160, space.transform_func.cs_inverse_matrix);
  put_gamma(bytes, 288, space.transform_func.cs_params.gamma);
  put_log(bytes, 316, space.transform_func.cs_params.log);
  put_bool(bytes, 368, space.transform_lut.is_identity);
  for (const auto& [offset, lut] : {std::pair{std::size_t{376}, &space.transform_lut.forward},
                                    std::pair{std::size_t{400}, &space.transform_lut.inverse}}) {
    put_bool(bytes, offset, lut->enabled);
    put(bytes, offset + 4, lut->size);
    put(bytes, offset + 8, lut->channels);
  }
  return bytes;
}

std::array<std::byte, stream_space_packed_argument_size> stream_space_packed_argument(const _MVLN_StreamSpace_& space) {
  std::array<std::byte, stream_space_packed_argument_size> bytes{};
  put(bytes, 0, static_cast<std::int32_t>(space.type));
  put_bool(bytes, 4, space.expandable);
  put_bool(bytes, 5, space.transform_func.is_identity);
  put_matrix_elements(bytes, 6, space.transform_func.cs_forward_matrix);
  put_matrix_elements(bytes, 70, space.transform_func.cs_inverse_matrix);
  put_gamma(bytes, 134, space.transform_func.cs_params.gamma);
  put_log(bytes, 162, space.transform_func.cs_params.log);
  put_bool(bytes, 208, space.transform_lut.is_identity);
  put_bool(bytes, 212, space.transform_lut.forward.enabled);
  put(bytes, 216, space.transform_lut.forward.size);
  put(bytes, 220, space.transform_lut.forward.channels);
  put_bool(bytes, 224, space.transform_lut.inverse.enabled);
  put(bytes, 228, space.transform_lut.inverse.size);
  put(bytes, 232, space.transform_lut.inverse.channels);
  return bytes;
}

}  // namespace morvalen
