/*
 * Checks and renders the images of one frame on the GPU. find_image_problem resolves each tile's
 * device through the shared gpu_device_cache singleton and fetches its Metal texture. It returns
 * the first unusable property it finds as a message for the host. render_film borrows a command
 * queue of the source's device, wraps both textures in holders for that queue and runs
 * processor::Film once. It throws when any command buffer on that queue failed during the frame.
 */
#include "fxplug/plugin/RenderImages.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "common/Error.h"
#include "common/SimpleSingleton.h"
#include "gpu/CommandQueueFailures.h"
#include "gpu/GpuDeviceCache.h"
#include "gpu/TextureHolder.h"
#include "mtl/Device.h"
#include "mtl/Texture.h"
#include "processor/Film.h"
#include "state/State.h"

namespace morvalen::fxplug {

namespace {

const mtl::Device* device_of(gpu_device_cache& cache, const sdk::FxImageTile& tile) {
  // The tile names its GPU by registry id; the cache turns that into a device, which can be null
  // for an unknown id, and the texture fetched for it then counts as missing.
  return static_cast<const mtl::Device*>(cache.get_device(tile.device_registry_id()));
}

std::string size_text(std::size_t width, std::size_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::optional<std::string> texture_problem(const char* role, const mtl::Texture* texture, const sdk::FxRect& bounds) {
  const std::string name = role;
  if (texture == nullptr) return name + " image is not on the GPU it names";
  if (texture->texture_type() != mtl::TextureType::type_2d) return name + " image is not a 2D texture";
  // Only these two float formats pass; any other format is rejected before the size checks.
  if (texture->pixel_format() != mtl::PixelFormat::rgba16_float &&
      texture->pixel_format() != mtl::PixelFormat::rgba32_float) {
    return name + " image has an unsupported pixel format: only RGBA 16-bit and 32-bit float are rendered";
  }
  if (texture->width() == 0 || texture->height() == 0) return name + " image has no pixels";
  // The extents are computed in 64 bits so the subtraction cannot overflow; bounds grow upward, so
  // height is top minus bottom. For example, bounds 0..1920 by 0..1080 must match a 1920x1080
  // texture.
  const std::int64_t bounds_width = std::int64_t{bounds.right} - bounds.left;
  const std::int64_t bounds_height = std::int64_t{bounds.top} - bounds.bottom;
  if (bounds_width != static_cast<std::int64_t>(texture->width()) ||
      bounds_height != static_cast<std::int64_t>(texture->height())) {
    return name + " image is " + size_text(texture->width(), texture->height()) + " pixels but its bounds are " +
           std::to_string(bounds_width) + "x" + std::to_string(bounds_height);
  }
  return std::nullopt;
}

// A queue of the device with that registry id; waits up to `wait` while all are lent out.
CommandQueueLease borrow_queue(gpu_device_cache& cache, std::uint64_t registry_id, std::chrono::milliseconds wait) {
  using clock = std::chrono::steady_clock;
  // The deadline is fixed once, so the total wait stays within `wait` however many retries occur;
  // with a zero wait the queue is tried once and then the error is thrown.
  const auto deadline = clock::now() + wait;
  std::chrono::microseconds pause{100};
  for (;;) {
    if (auto lease = cache.borrow_command_queue(registry_id)) return lease;
    const auto now = clock::now();
    if (now >= deadline) {
      throw std::runtime_error(
          error_string("no command queue of the GPU became free within %lld ms", static_cast<long long>(wait.count())));
    }
    // The sleep never runs past the deadline, so the last borrow attempt happens right at it.
    std::this_thread::sleep_for(std::min<clock::duration>(pause, deadline - now));
    // The pause doubles from 100 µs (100, 200, 400, 800, 1600, 3200) and then stays at 5000 µs, so
    // a freed queue is picked up within about 5 ms.
    pause = std::min(pause * 2, std::chrono::microseconds{5000});
  }
}

}  // namespace

std::optional<std::string> find_image_problem(const sdk::FxImageTile& source, const sdk::FxImageTile& destination) {
  gpu_device_cache& cache = SimpleSingleton<gpu_device_cache>::Instance();
  const auto source_texture = source.metal_texture_for_device(device_of(cache, source));
  const auto destination_texture = destination.metal_texture_for_device(device_of(cache, destination));
  // The source is checked first and only the first problem is returned; both textures are known to
  // exist before their sizes are compared below.
  if (auto problem = texture_problem("Source", source_texture.get(), source.image_pixel_bounds())) return problem;
  if (auto problem = texture_problem("Destination", destination_texture.get(), destination.image_pixel_bounds())) {
    return problem;
  }
  // Both textures passed texture_problem, so neither is null here; the sizes must match because
  // the output has the size of the input.
  if (destination_texture->width() != source_texture->width() ||
      destination_texture->height() != source_texture->height()) {
    return "Destination image is " + size_text(destination_texture->width(), destination_texture->height()) +
           " pixels but the source image is " + size_text(source_texture->width(), source_texture->height());
  }
  return std::nullopt;
}

void render_film(const State& state, const sdk::FxImageTile& source, const sdk::FxImageTile& destination,
                 std::chrono::milliseconds queue_wait) {
  gpu_device_cache cache = SimpleSingleton<gpu_device_cache>::Instance();
  const auto* source_device = device_of(cache, source);
  if (source_device == nullptr) throw std::runtime_error("the source image's GPU is unknown");
  // The queue always comes from the source's device; it is borrowed before any texture work so the
  // whole frame runs on it.
  const CommandQueueLease queue = borrow_queue(cache, source.device_registry_id(), queue_wait);
  const auto source_texture = source.metal_texture_for_device(source_device);
  const auto destination_texture = destination.metal_texture_for_device(device_of(cache, destination));
  const auto source_holder = TextureHolder::Make(queue.get(), source_texture.get());
  const auto destination_holder = TextureHolder::Make(queue.get(), destination_texture.get());
  // The queue is this frame's alone until it is handed back: a command buffer of it that failed
  // from here on is the frame's, and left textures of the frame unwritten.
  const CommandQueueFailures before = command_queue_failures(queue.get());
  processor::Film film(queue.get(), state, false, source_holder, destination_holder, processor::OverlaySettings{}, true,
                       "");
  film.process(false);
  // Failures recorded on the queue since the snapshot are turned into an exception, so a frame
  // whose GPU work failed is never reported as rendered.
  throw_failure_since(queue.get(), before);
}

}  // namespace morvalen::fxplug
