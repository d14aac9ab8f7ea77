/*
 * Converts a LUT between the 1D, 2D, 3D and HALD layout kinds on the GPU. conversion_of picks the
 * conversion function and the result's identity kind for a (source, target) pair, and
 * make_identity builds that identity at the requested size. CLutTransformFunction then runs the
 * function once over the identity's texture, overwriting it in place. CLutTransform drives this
 * from its constructor, first reading a HALD source back into a CLutHaldTo3DTransform so the
 * conversion sees a 3D texture.
 */
#include "color/lut/CLutTransform.h"

#include <stdexcept>
#include <vector>

#include "color/lut/CLutIdentity.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/color/LutConversion.h"

namespace morvalen {

namespace {

namespace arg = shaders::abi::lut_conversion;

struct Conversion {
  const char* kernel_name;
  CLut::Type identity;
};

// The function and identity kind of a (source, target) pair; the HALD source is read as 3D. A
// HALD target takes the identity kind of its source.
Conversion conversion_of(CLut::Type source, CLut::Type target) {
  using T = CLut::Type;
  if (source == T::type_hald) source = T::type_3d;
  if (target == T::type_hald) target = source;
  // Rows are indexed by source kind and columns by target kind, each in the order 1D, 2D, 3D, with
  // the enumerator values used directly as indexes.
  static constexpr Conversion table[3][3] = {
      {{arg::resample_3d, T::type_1d}, {arg::convert_1d_to_2d, T::type_2d}, {arg::convert_1d_to_3d, T::type_3d}},
      {{arg::convert_2d_to_1d, T::type_1d}, {arg::resample_2d, T::type_2d}, {arg::convert_2d_to_3d, T::type_3d}},
      {{arg::convert_3d_to_1d, T::type_1d}, {arg::convert_3d_to_2d, T::type_2d}, {arg::resample_3d, T::type_3d}},
  };
  if (source < T::type_1d || source > T::type_3d || target < T::type_1d || target > T::type_3d) {
    throw std::invalid_argument("Unknown LUT type");
  }
  return table[source][target];
}

std::shared_ptr<CLut> make_identity(const void* command_queue, CLut::Type type, std::size_t lut_size) {
  // Every identity is built with WAIT_UNTIL_COMPLETED, whatever wait flag the caller of
  // CLutTransform passed.
  const bool wait = Command::WAIT_UNTIL_COMPLETED;
  switch (type) {
    case CLut::type_1d:
      return std::make_shared<CLut1DIdentity>(command_queue, lut_size, wait, "");
    case CLut::type_2d:
      return std::make_shared<CLut2DIdentity>(command_queue, lut_size, wait, "");
    // The default covers the 3D kind; a HALD kind never arrives here from initializer, since
    // conversion_of has already mapped it to its source's kind.
    default:
      return std::make_shared<CLut3DIdentity>(command_queue, static_cast<std::uint32_t>(lut_size), wait, "");
  }
}

}  // namespace

CLutTransform::CLutTransform(const void* command_queue, const CLut& source, Type type, std::size_t lut_size,
                             const _MVLN_StreamSpace_& space, MVLN_TransformDirection direction, bool /*wait*/,
                             const std::string& library_path)
    : space_(space),
      direction_(direction),
      lut_size_(lut_size != 0 ? lut_size : source.get_lut_size()),
      type_(type),
      kernel_name_("kernel_passthrough") {
  if (source.get_lut_type() == type_hald && type == type_hald) {
    throw std::invalid_argument("A HALD LUT cannot be converted into a HALD LUT");
  }
  // When initializer reports an identity without a texture, the constructor returns early, leaving
  // result_ as that empty identity and running no function.
  if (!initializer(command_queue, source, type)) return;
  // For a HALD source the reinterpreted 3D texture is read instead of the source's own.
  const std::shared_ptr<TextureHolder>& source_texture = hald_ ? hald_->get_texture() : source.get_texture();
  CLutTransformFunction(command_queue, kernel_name_, source_texture, result_->get_texture(), true, library_path);
  // The reinterpreted copy is needed only as the function's input, so it is released once the
  // conversion has run.
  hald_.reset();
}

CLutTransform::~CLutTransform() = default;

// hald_ is built before conversion_of is asked, so a HALD source without a usable texture throws
// before any identity is made; result_ is sized by lut_size_, already set in the constructor's
// initializer list.
bool CLutTransform::initializer(const void* command_queue, const CLut& source, Type type) {
  if (source.get_lut_type() == type_hald) hald_ = std::make_shared<CLutHaldTo3DTransform>(command_queue, source);
  const Conversion conversion = conversion_of(source.get_lut_type(), type);
  kernel_name_ = conversion.kernel_name;
  result_ = make_identity(command_queue, conversion.identity, lut_size_);
  return result_->get_texture() != nullptr;
}

std::shared_ptr<TextureHolder>& CLutTransform::get_texture() { return result_->get_texture(); }

const std::shared_ptr<TextureHolder>& CLutTransform::get_texture() const { return result_->get_texture(); }

CLutHaldTo3DTransform::CLutHaldTo3DTransform(const void* command_queue, const CLut& source)
    : lut_size_(source.get_lut_size()) {
  const std::shared_ptr<TextureHolder>& texture = source.get_texture();
  if (!texture) throw std::invalid_argument("A HALD LUT without a texture cannot be converted");
  if (texture->get_pixel_format() != TextureDesc::rgba32float) {
    throw std::invalid_argument("A HALD LUT must be an rgba32float texture");
  }
  std::vector<float> contents;
  if (Error error = texture->get_contents(contents)) throw std::runtime_error(error.message());
  // For N = 16 that is 4096 entries, so at least 16384 floats must have been read back.
  const std::size_t entries = lut_size_ * lut_size_ * lut_size_;
  if (contents.size() / 4 < entries) {
    throw std::invalid_argument("A HALD LUT texture holds fewer texels than its size cubed");
  }
  TextureDesc desc;
  desc.width = lut_size_;
  desc.height = lut_size_;
  desc.depth = lut_size_;
  desc.pixel_format = TextureDesc::rgba32float;
  desc.type = TextureDesc::type_3d;
  texture_ = desc.make(command_queue, contents.data());
}

CLutHaldTo3DTransform::~CLutHaldTo3DTransform() = default;

CLutTransformFunction::CLutTransformFunction(const void* command_queue, const std::string& kernel_name,
                                             const std::shared_ptr<TextureHolder>& source,
                                             const std::shared_ptr<TextureHolder>& target, bool wait,
                                             const std::string& library_path)
    : Function(command_queue, kernel_name, wait, library_path) {
  execute([&](CommandEncoder& encoder) {
    // The target is bound at both the identity and the target indexes, so the function reads each
    // texel's identity colour from the same texture it then overwrites.
    encoder.set(target, arg::identity);
    encoder.set(target, arg::target);
    encoder.set(source, arg::source);
    // A null target still gets its bindings but dispatches an empty grid.
    if (!target) return CommandEncoder::Size{0, 0, 0};
    return CommandEncoder::Size{target->get_width(), target->get_height(), target->get_depth()};
  });
}

CLutTransformFunction::~CLutTransformFunction() = default;

}  // namespace morvalen
