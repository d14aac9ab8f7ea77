#pragma once

#include <memory>
#include <string>

#include "filters/ResampleKernel.h"
#include "gpu/TextureDesc.h"
#include "state/State.h"

namespace morvalen {

// The shared form of the stages that do most of their work at a reduced working size (halation,
// bloom, chromatic-aberration reduction): a resample kernel whose own step writes the source, at
// the working size, into the stage's first work texture, while the stage's destination, the one
// get_destination returns and its last pass writes, is held apart. The stage keeps its own copy
// of the render state.
//
// Working size: with a source of W × H, scale = min(b / H, 1) in single precision and the size
// is (W·scale, H·scale), each truncated, b the stage's basic size. A source no taller than b is
// never enlarged. Bounds that keep a corrupted state harmless: b is held to
// [min_basic_size, the device's largest 2D texture height], not-a-number counting as the largest,
// and each side to at least 1 texel and at most the device's limit.
class ReducedResolutionKernel : public ResampleKernel {
public:
  static constexpr float min_basic_size = 16.0f;

  // Memory flags of the work textures: device-private, or those of the source.
  enum class WorkMemory { device_private, source };

  ReducedResolutionKernel(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                          const std::shared_ptr<TextureHolder>& resample_destination,
                          const std::shared_ptr<TextureHolder>& destination, Mode mode, WorkMemory work_memory,
                          bool wait_until_completed, const std::string& library_path);
  ~ReducedResolutionKernel() override;

  // Replaces the state copy whole; nothing else changes.
  void update_state(const State& state);
  const State& get_state() const { return state_; }

  // The stage's destination only; the resample step keeps writing into the work texture.
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;
  const std::shared_ptr<TextureHolder>& get_destination() const override;

  // The working description: without a source, width and height 0 with the defaults of
  // TextureDesc; else the source's description at the working size, with the work memory flags.
  TextureDesc make_resample_desc() const;
  // A texture of the working description on the stage's queue; empty without a source.
  std::shared_ptr<TextureHolder> make_resample_texture() const;
  // The basic size as the working size uses it, after the bounds above.
  float get_basic_size() const;

protected:
  // The basic size of the stage's record in the state copy.
  virtual float basic_size() const = 0;

  // The resample step: the source at the working size into the work texture set last.
  void resample_to_working();
  // The texture the resample step writes.
  void set_working_texture(const std::shared_ptr<TextureHolder>& texture);
  // Drops the source and the destination of an inner kernel, so that the work textures it ran on
  // are released with the stage's.
  static void release_textures(Kernel& kernel);
  // A texture of `desc` on the stage's queue, unless `held` already has its width and height.
  void keep_or_make(std::shared_ptr<TextureHolder>& held, const TextureDesc& desc) const;

  State state_;

private:
  std::shared_ptr<TextureHolder> destination_;
  Mode mode_;
  WorkMemory work_memory_;
};

}  // namespace morvalen
