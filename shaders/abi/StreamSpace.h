#pragma once

#include <cstddef>
#include <cstdint>

// The stream colour space as the shader side receives it: the gamma and log parameter blocks
// (bound on their own as 28 and 44 raw bytes), the LUT parameters, and the two byte images of
// the whole record: the 480-byte image the Metal encoder binds and the 236-byte packed form of
// the platform-neutral encoder. Host pointers and strings are never part of an image: their
// slots hold zeros. Natural alignment, little-endian.
namespace morvalen::shaders::abi {

struct MVLN_GammaParams {
  bool enabled;
  float base;
  float lin_side_break;
  float lin_side_coeff;
  float lin_side_offset;
  float lin_side_slope;
  float gamma_side_break;
};

struct MVLN_LogParams {
  bool enabled;
  float base;
  float log_side_slope;
  float log_side_offset;
  float lin_side_slope;
  float lin_side_offset;
  float lin_side_break;
  float log_side_break;
  float linear_slope;
  float linear_offset;
  float log2_base;
};

// A 3D LUT: size³ entries of `channels` floats, red index fastest. The record does not own
// `data`, which points into process-wide tables on the host and is 0 in an image.
struct LutParams {
  bool enabled;
  std::uint32_t size;
  std::uint32_t channels;
  const float* data;
};

static_assert(sizeof(MVLN_GammaParams) == 28);
static_assert(offsetof(MVLN_GammaParams, base) == 4);
static_assert(offsetof(MVLN_GammaParams, gamma_side_break) == 24);
static_assert(sizeof(MVLN_LogParams) == 44);
static_assert(offsetof(MVLN_LogParams, base) == 4);
static_assert(offsetof(MVLN_LogParams, log2_base) == 40);
static_assert(sizeof(LutParams) == 24);
static_assert(offsetof(LutParams, size) == 4);
static_assert(offsetof(LutParams, channels) == 8);
static_assert(offsetof(LutParams, data) == 16);

// A 4×4 float matrix in the image: element counts, a pointer slot left 0, the 16 elements
// column by column.
struct alignas(16) MatrixImage {
  std::uint64_t rows;          // 4
  std::uint64_t columns;       // 4
  std::uint64_t elements;      // 16
  std::uint32_t vector_state;  // 0
  std::uint32_t memory_state;  // 3: fixed size, elements inline
  std::uint64_t pointer;       // 0
  std::uint64_t reserved;      // 0
  float values[16];
  std::byte tail[16];  // 0
};

inline constexpr std::uint32_t matrix_image_memory_state = 3;

struct TransformFuncImage {
  bool is_identity;
  MatrixImage cs_forward_matrix;
  MatrixImage cs_inverse_matrix;
  MVLN_GammaParams gamma;
  MVLN_LogParams log;
};

struct TransformLutImage {
  bool is_identity;
  LutParams forward;
  LutParams inverse;
};

// The 480-byte image of the record.
struct StreamSpaceImage {
  std::int32_t type;
  bool expandable;
  TransformFuncImage transform_func;
  TransformLutImage transform_lut;
  std::byte id[24];    // 0
  std::byte name[24];  // 0
};

static_assert(sizeof(MatrixImage) == 128);
static_assert(offsetof(MatrixImage, vector_state) == 24);
static_assert(offsetof(MatrixImage, memory_state) == 28);
static_assert(offsetof(MatrixImage, values) == 48);
static_assert(sizeof(StreamSpaceImage) == 480);
static_assert(offsetof(StreamSpaceImage, expandable) == 4);
static_assert(offsetof(StreamSpaceImage, transform_func) == 16);
static_assert(offsetof(StreamSpaceImage, transform_func.cs_forward_matrix) == 32);
static_assert(offsetof(StreamSpaceImage, transform_func.cs_inverse_matrix) == 160);
static_assert(offsetof(StreamSpaceImage, transform_func.gamma) == 288);
static_assert(offsetof(StreamSpaceImage, transform_func.log) == 316);
static_assert(offsetof(StreamSpaceImage, transform_lut) == 368);
static_assert(offsetof(StreamSpaceImage, transform_lut.forward) == 376);
static_assert(offsetof(StreamSpaceImage, transform_lut.inverse) == 400);
static_assert(offsetof(StreamSpaceImage, id) == 424);
static_assert(offsetof(StreamSpaceImage, name) == 448);

// The LUT parameters in the packed form: the flag, then size and channels at 4 and 8.
struct PackedLutParams {
  bool enabled;
  std::uint32_t size;
  std::uint32_t channels;
};

// The 236-byte packed form: the numeric fields one after another, the matrices as their 16
// elements column by column, the LUT parameters without their pointers.
struct [[gnu::packed]] StreamSpacePacked {
  std::int32_t type;
  bool expandable;
  bool transform_func_is_identity;
  float cs_forward_matrix[16];
  float cs_inverse_matrix[16];
  MVLN_GammaParams gamma;
  MVLN_LogParams log;
  std::byte gap[2];
  bool transform_lut_is_identity;
  std::byte lut_gap[3];
  PackedLutParams forward;
  PackedLutParams inverse;
};

static_assert(sizeof(PackedLutParams) == 12);
static_assert(sizeof(StreamSpacePacked) == 236);
static_assert(offsetof(StreamSpacePacked, transform_func_is_identity) == 5);
static_assert(offsetof(StreamSpacePacked, cs_forward_matrix) == 6);
static_assert(offsetof(StreamSpacePacked, cs_inverse_matrix) == 70);
static_assert(offsetof(StreamSpacePacked, gamma) == 134);
static_assert(offsetof(StreamSpacePacked, log) == 162);
static_assert(offsetof(StreamSpacePacked, transform_lut_is_identity) == 208);
static_assert(offsetof(StreamSpacePacked, forward) == 212);
static_assert(offsetof(StreamSpacePacked, inverse) == 224);

}  // namespace morvalen::shaders::abi
