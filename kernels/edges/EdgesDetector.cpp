/*
 * Builds the edge mask in one run of process. The source is fast-blurred into a smoothed texture,
 * and the derivative-edges function writes an edge texture with the source's description in the
 * low-resolution pixel format. That mask is blurred again in place, then resampled bilinearly into
 * the destination. The temporary textures last for one run.
 */
#include "kernels/edges/EdgesDetector.h"

#include <stdexcept>

#include "common/Config.h"
#include "filters/FastBlur.h"
#include "filters/ResampleKernel.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/kernels/edges/DerivativeEdges.h"

namespace morvalen {

namespace contract = shaders::abi::derivative_edges;

EdgesDetector::EdgesDetector(const void* command_queue, const Options& options,
                             const std::shared_ptr<TextureHolder>& source,
                             const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                             const std::string& library_path)
    : Kernel(command_queue, contract::name, source, destination, wait_until_completed, library_path),
      options_(options) {}

EdgesDetector::~EdgesDetector() = default;

void EdgesDetector::update_options(const Options& options) { options_ = options; }

// Details 0 gives radius 16, details 0.5 gives 8.5, and details 1 gives 1.
float EdgesDetector::get_blur_details_radius() const { return (1.0f - options_.details) * 15.0f + 1.0f; }

std::shared_ptr<TextureHolder> EdgesDetector::make_resampled_texture() {
  const std::shared_ptr<TextureHolder>& source = get_source();
  if (!source) return nullptr;
  return make_texture(source->get_width(), source->get_height(), 1);
}

void EdgesDetector::process() {
  const std::shared_ptr<TextureHolder> source = get_source();
  const std::shared_ptr<TextureHolder> destination = get_destination();
  if (!source || !destination) throw std::invalid_argument("the edge detector needs a source and a destination");
  const void* queue = get_command_queue();
  const bool wait = get_wait_completed();
  const std::string& library = get_library_path();

  TextureDesc edge_desc = source->get_desc();
  // Only the pixel format changes; width, height and memory flags stay the source's, so the edge
  // dispatch covers the source's size.
  edge_desc.pixel_format = static_cast<TextureDesc::PixelFormat>(config::low_res_pixel_format);
  std::shared_ptr<TextureHolder> edges = edge_desc.make(queue);
  FastBlur blur(queue, nullptr, nullptr, get_blur_details_radius(), wait, library);
  std::shared_ptr<TextureHolder> smoothed = make_resampled_texture();
  blur.process(source, smoothed);
  // The dispatch size is the edge texture's, one thread for each mask texel.
  execute([&](CommandEncoder& encoder) {
    encoder.set(smoothed, contract::source);
    encoder.set(edges, contract::destination);
    encoder.set(options_.edge_width, contract::edge_width);
    encoder.set(options_.edge_strength, contract::edge_strength);
    return CommandEncoder::Size{edges->get_width(), edges->get_height(), edges->get_depth()};
  });
  // The smoothed texture is released before the second blur, because nothing reads it after the
  // edge dispatch.
  smoothed.reset();
  blur.set_radius(options_.edge_radius);
  // Source and destination are the same texture, so the mask is blurred in place with the edge
  // radius.
  blur.process(edges, edges);
  ResampleKernel(queue, edges, destination, ResampleKernel::bilinear, wait, library).process();
}

void EdgesDetector::process(const std::shared_ptr<TextureHolder>& source,
                            const std::shared_ptr<TextureHolder>& destination) {
  Kernel::process(source, destination);
}

void EdgesDetector::set_source(const std::shared_ptr<TextureHolder>& source) { Kernel::set_source(source); }

}  // namespace morvalen
