#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "color/lut/CLut.h"
#include "common/Error.h"
#include "common/StreamSpace.h"
#include "gpu/Command.h"

namespace morvalen {

class CameraLutXmp;
class MLutXmp;
class TextureHolder;

// A camera profile: the LUT image of a camera container decoded as a square LUT and converted
// into a 3D LUT on the profile's queue. The space and direction it was made for are kept (they
// choose which requests share it).
class CameraProfile : public Command {
public:
  CameraProfile(const void* command_queue, const _MVLN_StreamSpace_& space, MVLN_TransformDirection direction,
                bool wait);
  ~CameraProfile() override;

  // The decoder's error when the image cannot be decoded (the LUT is then left as it was).
  Error load(const CameraLutXmp& file);
  std::shared_ptr<CLut>& get() { return lut_; }

private:
  _MVLN_StreamSpace_ space_;
  MVLN_TransformDirection direction_;
  std::shared_ptr<CLut> lut_;
};

// A film or print profile: up to four LUTs, one per slot, each an image of the container
// converted into a LUT of the profile's target type.
class FilmProfile : public Command {
public:
  using Type = std::size_t;
  static constexpr std::size_t slots = 4;

  FilmProfile(const void* command_queue, CLut::Type target_type, const _MVLN_StreamSpace_& space,
              MVLN_TransformDirection direction, bool wait);
  FilmProfile(const void* command_queue, const _MVLN_StreamSpace_& space, MVLN_TransformDirection direction, bool wait);
  ~FilmProfile() override;

  // Fills the slots from the container's images in order (those past the fourth are skipped);
  // the first image that cannot be decoded ends the load with the decoder's error.
  Error load(const MLutXmp& file);
  // The LUT in a slot (0 to 3); empty when the container held no image for it.
  std::shared_ptr<CLut>& get(Type slot) { return luts_.at(slot); }
  // The nominal LUT (slot 0) and the one in slot 1 or 2 node by node in one texture
  // (make_lut_pair()), made by load; empty where either is missing or they differ in shape.
  const std::shared_ptr<TextureHolder>& get_pair(Type slot) const { return pairs_.at(slot - 1); }

private:
  _MVLN_StreamSpace_ space_;
  MVLN_TransformDirection direction_;
  std::array<std::shared_ptr<CLut>, slots> luts_;
  std::array<std::shared_ptr<TextureHolder>, 2> pairs_;
  CLut::Type target_type_;
};

}  // namespace morvalen
