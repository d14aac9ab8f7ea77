/*
 * Loads camera and film profiles from their XMP files by decoding each embedded square LUT image
 * and converting it into the wanted LUT kind. Both profile kinds go through converted, which
 * returns decode errors as values, while conversion errors are thrown by CLutTransform.
 * FilmProfile keeps up to slots converted LUTs and, for a 3D target, pairs slot 0 with each other
 * slot for the film profile function.
 */
#include "color/profile/Profile.h"

#include "color/lut/CLutSquareInput.h"
#include "color/lut/CLutTransform.h"
#include "color/profile/LutPair.h"
#include "common/Log.h"
#include "gpu/TextureHolder.h"
#include "lutfiles/CameraLutXmp.h"
#include "lutfiles/MLutXmp.h"

namespace morvalen {

namespace {

// The image decoded as a square LUT and converted into a LUT of the type on the queue.
expected<std::shared_ptr<CLut>> converted(const void* command_queue, const std::vector<std::uint8_t>& image,
                                          CLut::Type type, const _MVLN_StreamSpace_& space,
                                          MVLN_TransformDirection direction) {
  // The square input lives only for this call; the conversion runs in CLutTransform's constructor,
  // which keeps no reference to it.
  CLutSquareInput square(command_queue);
  if (Error error = square.load_from_image(image)) return unexpected_error(std::move(error));
  return std::make_shared<CLutTransform>(command_queue, square, type, 0, space, direction,
                                         Command::WAIT_UNTIL_COMPLETED, "");
}

}  // namespace

CameraProfile::CameraProfile(const void* command_queue, const _MVLN_StreamSpace_& space,
                             MVLN_TransformDirection direction, bool wait)
    : Command(command_queue, wait), space_(space), direction_(direction) {}

CameraProfile::~CameraProfile() = default;

Error CameraProfile::load(const CameraLutXmp& file) {
  auto lut = converted(get_command_queue(), file.get_clut(), CLut::type_3d, space_, direction_);
  // On failure lut_ keeps the profile loaded before.
  if (!lut) return lut.error();
  lut_ = std::move(*lut);
  return {};
}

FilmProfile::FilmProfile(const void* command_queue, CLut::Type target_type, const _MVLN_StreamSpace_& space,
                         MVLN_TransformDirection direction, bool wait)
    : Command(command_queue, wait), space_(space), direction_(direction), target_type_(target_type) {}

FilmProfile::FilmProfile(const void* command_queue, const _MVLN_StreamSpace_& space, MVLN_TransformDirection direction,
                         bool wait)
    : FilmProfile(command_queue, CLut::type_3d, space, direction, wait) {}

FilmProfile::~FilmProfile() = default;

Error FilmProfile::load(const MLutXmp& file) {
  const std::vector<std::vector<std::uint8_t>>& images = file.get_cluts();
  pairs_ = {};
  // Slots past the file's image count keep their earlier LUTs; a failure at slot i returns with
  // lower slots replaced and pairs_ left empty.
  for (std::size_t i = 0; i < images.size() && i < slots; ++i) {
    auto lut = converted(get_command_queue(), images[i], target_type_, space_, direction_);
    if (!lut) return lut.error();
    luts_[i] = std::move(*lut);
    const std::shared_ptr<TextureHolder>& texture = luts_[i]->get_texture();
    log::print("FilmProfile::load lut size = %zu, length = %zuMb.", luts_[i]->get_lut_size(),
               texture ? texture->get_length() >> 20 : std::size_t{0});
  }
  if (target_type_ != CLut::type_3d) return {};
  const auto texture_of = [this](Type slot) { return luts_[slot] ? luts_[slot]->get_texture().get() : nullptr; };
  // Pair k - 1 joins slot 0 with slot k; it stays empty when either texture is missing or
  // make_lut_pair refuses the two.
  for (Type slot = 1; slot <= pairs_.size(); ++slot) {
    const TextureHolder* nominal = texture_of(0);
    const TextureHolder* side = texture_of(slot);
    if (nominal && side) pairs_[slot - 1] = make_lut_pair(get_command_queue(), *nominal, *side);
  }
  return {};
}

}  // namespace morvalen
