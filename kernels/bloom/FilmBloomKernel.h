#pragma once

#include <memory>
#include <string>

#include "kernels/bloom/FilmBloomEmitterKernel.h"
#include "kernels/common/ReducedResolutionKernel.h"
#include "kernels/edges/EdgesDetector.h"

namespace morvalen {

// The bloom of the film look: the bright parts of the picture glow. At a reduced working size it
// finds the strong edges, isolates the highlights above the upper threshold (the emitter),
// spreads them, holds the glow back near the edges, blurs it once more, and "kernel_glowBlender"
// lays it over the full-resolution source into the destination. Settings come from
// `bloom_options` of the state copy; the stage does not read its include or enabled flags. The
// four work textures exist only while process() runs.
//
// The stage's own resample step, edge detector, emitter and blurs run on the process-wide
// default wait flag and the default library; only the two blenders use the flag and library
// given. Bounds that keep a corrupted state harmless (values inside them are used as they are):
// the details radius and the diffusion amount are held to their sliders' bounds, the edge radius
// and the inverse-mask radius, which no slider sets, to [0, max_radius], and the basic size as
// ReducedResolutionKernel says.
class FilmBloomKernel : public ReducedResolutionKernel {
public:
  static constexpr float max_radius = 100.0f;

  FilmBloomKernel(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                  const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                  const std::string& library_path);
  ~FilmBloomKernel() override;

  using ReducedResolutionKernel::process;
  void process() override;

  void alloc_textures();
  void free_textures();

  // What the run hands the edge detector and the emitter, from the state copy.
  EdgesDetector::Options get_edges_options() const;
  FilmBloomEmitterKernel::Options get_emitter_options() const;
  // The radius of the last blur: Bloom::get_smoothness, 36 × the normalised diffusion amount.
  float get_smoothness() const;

protected:
  float basic_size() const override;

private:
  void install_binders();

  std::shared_ptr<TextureHolder> reduced_texture_;
  std::shared_ptr<TextureHolder> blurred_texture_;
  std::shared_ptr<TextureHolder> edges_texture_;
  std::shared_ptr<TextureHolder> emitter_texture_;
  std::shared_ptr<Kernel> glow_mask_blender_;
  std::shared_ptr<Kernel> source_blender_;
};

}  // namespace morvalen
