/*
 * One pass of the patch overlay. At construction the pass tops up the frame's chosen patch
 * textures, shared through PatchKernelImpl, until they reach the frame's patch total. Textures are
 * picked by bundle size with weights taken from size_balance, and are fetched through the
 * process-wide patch cache. On dispatch, process_nx binds the source and destination and then, for
 * each of the pass's patches, a texture and a freshly drawn parameter buffer. Texture choice, the
 * negative countdown and the parameter buffers all live in the shared state, so passes of the same
 * frame continue where the previous one stopped.
 */
#include "damage/PatchNxKernel.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "common/Log.h"
#include "common/SimpleSingleton.h"
#include "damage/PatchBundle.h"
#include "damage/PatchCache.h"
#include "damage/PatchRandom.h"
#include "filters/WarpKernel.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/damage/PatchOverlay.h"
#include "shaders/abi/damage/PatchParameters.h"

namespace morvalen::impl {

namespace {

namespace contract = shaders::abi::patch_overlay;
using shaders::abi::MVLN_PatchParameters;

// The frame's scale against the reference canvas: its larger side over the canvas size.
float canvas_factor(const TextureHolder* frame, std::uint64_t canvas_size) {
  // A missing frame means no scaling.
  if (!frame) return 1.0f;
  const float canvas =
      static_cast<float>(canvas_size != 0 ? canvas_size : states::FilmDamage::DamageType{}.canvas_size);
  // Example: a 4096×2160 frame on a 2048 canvas gives max(2, 1.05) = 2.
  return std::fmax(static_cast<float>(frame->get_width()) / canvas, static_cast<float>(frame->get_height()) / canvas);
}

}  // namespace

PatchNxKernel::PatchNxKernel(const void* command_queue, const std::string& name, int first, int count,
                             const std::shared_ptr<PatchKernelImpl>& impl, const std::shared_ptr<TextureHolder>& source,
                             const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                             const std::string& library_path)
    : morvalen::Kernel(command_queue, name, source, destination, wait_until_completed, library_path),
      impl_(impl),
      first_(first),
      count_(count) {
  choose_patches();
}

PatchNxKernel::~PatchNxKernel() = default;

void PatchNxKernel::choose_patches() {
  PatchKernelImpl& state = *impl_;
  const std::uint64_t n = patch_total(state.damage_type);
  // The first pass of a frame fills the list and later passes usually return here. update()
  // empties it, which makes the next pass choose again.
  if (state.textures.size() >= n || !state.bundle) return;
  try {
    const float balance = bounded(state.damage_type.size_balance.get_normalized_value(), 0.0f, 1.0f);
    const float d = 1.0f - balance;
    const std::vector<std::uint64_t> sizes = state.bundle->get_sizes();
    if (sizes.empty()) return;
    // get_sizes() is ascending, so with d > 0 smaller areas get more weight. With balance 1, d is
    // 0 and every size weighs 1.
    const auto weight = [d](std::size_t i) { return std::max(0.0f, 1.0f - static_cast<float>(i) * d); };
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // weight(0) is 1, so total is at least n. Since n > 0 here, the division below never divides
      // by zero.
      total += static_cast<std::uint64_t>(std::floor(static_cast<float>(n) * weight(i)));
    }
    PatchRandom& random = PatchRandom::instance();
    const patch_cache& cache = SimpleSingleton<patch_cache>::Instance();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // One draw per size, on [n/2, n], taken even for a size whose weight turns out to be 0.
      const std::uint64_t r = random.draw(
          [n](PatchRandom::Engine& e) { return std::uniform_int_distribution<std::uint64_t>(n / 2, n)(e.gen); });
      // Example with n = 20 and balance 0.5: the weights are 1, 0.5 and 0, and total is 30. With r
      // = 16, size 0 wants ceil(16·20/30) = 11, size 1 wants ceil(5.33) = 6, and size 2 wants
      // nothing.
      const float share = weight(i) * static_cast<float>(r * n) / static_cast<float>(total);
      const auto wanted = static_cast<std::uint64_t>(std::ceil(share));
      const std::uint64_t m = state.bundle->get_patch_count(sizes[i]);
      if (wanted == 0 || m == 0) continue;
      // At most wanted patches per size, with random indices, so the same patch may be picked
      // twice. The index also becomes part of the cache key.
      for (std::uint64_t t = std::min(wanted, m); t > 0; --t) {
        const std::uint64_t p = random.draw(
            [m](PatchRandom::Engine& e) { return std::uniform_int_distribution<std::uint64_t>(0, m - 1)(e.gen); });
        const auto patch = state.bundle->get_patch(sizes[i], p);
        if (!patch) {
          log::error(true, "PatchNxKernel error: patch size: %i with index: %i is null", static_cast<int>(sizes[i]),
                     static_cast<int>(p));
          continue;
        }
        auto texture = cache.get_patch(get_command_queue(), patch, p);
        if (!texture) {
          log::error(true, "PatchNxKernel error: patch texture size: %i with index: %i is null",
                     static_cast<int>(sizes[i]), static_cast<int>(p));
          continue;
        }
        state.textures.push_back(std::move(texture));
        // Stops as soon as the frame's total is reached, so later sizes may get none.
        if (state.textures.size() >= n) return;
      }
    }
  } catch (const std::runtime_error& e) {
    // Textures already pushed stay chosen; the next pass may top up again.
    log::error(true, " **** PATCH cache error: %s", e.what());
  } catch (...) {
    log::error(true, " **** PATCH cache unknown error...");
  }
}

void PatchNxKernel::process() {
  execute([this](CommandEncoder& encoder) {
    process_nx(encoder);
    const auto& destination = get_destination();
    if (!destination) return CommandEncoder::Size{};
    // The returned size becomes the dispatch grid. An empty destination gives a zero size.
    return CommandEncoder::Size{destination->get_width(), destination->get_height(), destination->get_depth()};
  });
}

void PatchNxKernel::process(const std::shared_ptr<TextureHolder>& source,
                            const std::shared_ptr<TextureHolder>& destination) {
  morvalen::Kernel::process(source, destination);
}

void PatchNxKernel::process_nx(CommandEncoder& encoder) {
  try {
    const float factor = canvas_factor(get_source().get(), impl_->damage_type.canvas_size);
    encoder.set(get_source(), contract::source);
    encoder.set(get_destination(), contract::destination);
    // An exception thrown while binding patch k leaves patch k and every later one unbound.
    for (int k = 0; k < count_; ++k) bind_patch(encoder, k, factor);
  } catch (const std::runtime_error& e) {
    log::error(true, "PatchNxKernel error: %s", e.what());
  } catch (...) {
    log::error(true, "PatchNxKernel unknown error");
  }
}

void PatchNxKernel::bind_patch(CommandEncoder& encoder, int k, float factor) {
  const states::FilmDamage::DamageType& type = impl_->damage_type;
  const std::int32_t countdown = impl_->negative_count;
  // Every bound patch lowers the countdown, including a patch whose binding later throws.
  impl_->negative_count = countdown - 1;

  MVLN_PatchParameters block{};
  WarpKernel::Options warp;
  float opacity = 0.0f;
  float s1 = 0.0f;
  float s2 = 0.0f;
  int flip = 0;
  // All of a patch's draws happen under one lock, so a thread rendering at the same time cannot
  // interleave draws into this patch. With rotation off no normal value is drawn, which shifts
  // every later draw.
  PatchRandom::instance().draw([&](PatchRandom::Engine& e) {
    block.position[0] = e.xy(e.gen);
    block.position[1] = e.xy(e.gen);
    opacity = e.opacity_distribution(e.gen);
    s1 = e.scale_distribution(e.gen);
    s2 = e.scale_distribution(e.gen);
    for (auto& corner : warp.corners) {
      corner.x = e.warp_distribution(e.gen);
      corner.y = e.warp_distribution(e.gen);
    }
    block.rotation = type.rotation_enabled ? e.normal_distribution(e.gen) : 0.0f;
    flip = e.flip_distribution(e.gen);
  });

  const float scale = type.scale.get_normalized_value();
  // Example: s1 0.5, scale 0.8 and factor 2 give 0.8. The clamp keeps the result in [0, 8]. A
  // disabled axis stays at 1.
  block.scale[0] = type.scale_x_enabled ? bounded(s1 * scale * factor, 0.0f, max_patch_scale) : 1.0f;
  block.scale[1] = type.scale_y_enabled ? bounded(s2 * scale * factor, 0.0f, max_patch_scale) : 1.0f;
  block.opacity = opacity * type.opacity.get_normalized_value();
  block.chromaticity = type.chromaticity.get_normalized_value();
  warp.get_warp_matrix(block.warp, type.warp_enabled);
  // The flip draw is on 0–3: 2 and 3 flip x, 1 and 3 flip y, and 0 flips neither.
  block.flip_x = flip == 2 || flip == 3;
  block.flip_y = flip == 1 || flip == 3;
  block.negative = countdown >= 2;

  auto buffer = MemoryHolder::Make(get_command_queue(), &block, sizeof(block), MemoryDesc::read_write);
  // Stored in the shared state so the buffer outlives this call and the dispatch that reads it.
  impl_->parameters.push_back(buffer);
  encoder.set(texture_for(k), contract::patch(static_cast<std::uint32_t>(k)));
  encoder.set(buffer, contract::parameters(static_cast<std::uint32_t>(k)));
}

const std::shared_ptr<TextureHolder>& PatchNxKernel::texture_for(int k) {
  PatchKernelImpl& state = *impl_;
  // Example: with 3 textures, first 4 and k 1, the patch uses texture (4 + 1) mod 3 = 2.
  if (!state.textures.empty()) return state.textures[static_cast<std::size_t>(first_ + k) % state.textures.size()];
  if (!state.placeholder) {
    const TextureDesc desc{.width = 1, .height = 1, .pixel_format = TextureDesc::rgba32float, .label = ""};
    // The 1×1 placeholder is made once and kept in the shared state, so later passes reuse it.
    state.placeholder = desc.make(get_command_queue());
  }
  return state.placeholder;
}

}  // namespace morvalen::impl
