#pragma once

#include <memory>
#include <string>

#include "gpu/Kernel.h"

namespace morvalen {

// A soft mask of the strong edges of an image: the source is smoothed by a fast blur whose
// radius falls as the wanted detail rises, "kernel_derivative_edges" turns the smoothed image
// into an edge mask at the source's size, the mask is blurred and then resampled bilinearly into
// the destination, which may have any size. The edge and smoothed textures live for one run.
class EdgesDetector : public Kernel {
public:
  struct Options {
    float details = 0.0f;        // wanted detail: the first blur's radius is (1 − details) · 15 + 1
    float edge_radius = 0.0f;    // radius of the blur of the mask
    float edge_width = 0.0f;     // for the derivative function: distance across which contrast counts
    float edge_strength = 0.0f;  // for the derivative function: gain of the contrast
  };

  EdgesDetector(const void* command_queue, const Options& options, const std::shared_ptr<TextureHolder>& source,
                const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                const std::string& library_path);
  ~EdgesDetector() override;

  void update_options(const Options& options);
  const Options& get_options() const { return options_; }

  // (1 − details) · 15 + 1, the radius of the first blur.
  float get_blur_details_radius() const;
  // A texture of the source's width and height made by make_texture; empty without a source.
  std::shared_ptr<TextureHolder> make_resampled_texture();

  // The edge run. Throws std::invalid_argument without a source or a destination. The fast blur
  // takes a radius that is negative or not a number as 0.
  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;
  void set_source(const std::shared_ptr<TextureHolder>& source) override;

private:
  Options options_;
};

}  // namespace morvalen
