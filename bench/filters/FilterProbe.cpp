// Output probe of the filters: the Gaussian blur (radii on full-size and reduced planes, every
// edge mode, per-channel radii, the log-linear transform), the optical-resolution filter, the
// fast blur, the resamplers, blend and morphology run with fixed settings on fixed frames
// (RGBA16F and RGBA32F, values inside and outside [0, 1], odd sizes), and each destination's
// bytes are either written to DIR (`filter_probe write DIR`) or compared with what an earlier
// build wrote there (`filter_probe compare DIR`): per case, how many components differ and by
// at most how many half-float steps (RGBA16F) or by what relative difference (RGBA32F).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filters/BlendKernel.h"
#include "filters/FastBlur.h"
#include "filters/GaussianBlur.h"
#include "filters/MorphKernel.h"
#include "filters/OpticalResolution.h"
#include "filters/ResampleKernel.h"
#include "gpu/TextureHolder.h"
#include "mtl/Texture.h"
#include "shaders/runtime/Half.h"
#include "support/GpuFrames.h"
#include "support/OutputProbe.h"

namespace morvalen {
namespace {

// Odd sizes, so no row or column count is a power of two; every case but the resamples and the
// tall thin blur writes a destination of this size, and every resample reads a source of it.
constexpr std::size_t width = 331;
constexpr std::size_t height = 197;

// Component i of a frame: a hash over [−0.25, 2.75), every fifth value and alpha in [0, 1), and
// a few bright texels far above 1.
float frame_value(std::size_t i) {
  // Index i is multiplied and truncated to 32 bits, then mixed with i >> 5. unit is h % 65521 over
  // 65521, so it lies in [0, 1). For example, i = 3 (alpha) and i = 10 (a multiple of five) return
  // unit unchanged.
  const std::uint32_t h = static_cast<std::uint32_t>(i * 2246822519u) ^ static_cast<std::uint32_t>(i >> 5);
  const float unit = static_cast<float>(h % 65521u) / 65521.0f;
  if (i % 4 == 3 || i % 5 == 0) return unit;
  // Roughly one of every 97 remaining components gets a value of up to 40.
  if (h % 97u == 0) return 40.0f * unit;
  return -0.25f + 3.0f * unit;
}

// The salt shifts every component index. Frames made with salts 777, 999 and 4242 therefore hold
// values other than a source's, which uses salt 0.
std::shared_ptr<TextureHolder> frame(const void* queue, TextureDesc::PixelFormat format, std::size_t w, std::size_t h,
                                     std::size_t salt = 0) {
  return bench::probe_frame(queue, format, w, h, [salt](std::size_t i) { return frame_value(i + salt); });
}

using Texture = std::shared_ptr<TextureHolder>;

// width and height give the destination size and default to the namespace constants (qualified,
// since the members share their names). run builds the filter on the given textures and processes
// it once.
struct Case {
  std::string name;
  std::size_t width = morvalen::width;
  std::size_t height = morvalen::height;
  std::function<void(const void* queue, const Texture& source, const Texture& destination)> run;
};

// The mask leaves the fourth channel out of the transform; factor and gain are given per channel
// in the same order.
ChannelsDesc::Transform log_linear() {
  ChannelsDesc::Transform transform;
  transform.direction = 0;
  transform.factor = {9.5f, 6.5f, 3.0f, 0.0f};
  transform.gain = {1.0f, 1.5f, 1.0f, 1.0f};
  transform.channel_mask = {1u, 1u, 1u, 0u};
  return transform;
}

// Built once per format, since the overlay and mask frames below take the format. The list holds
// 36 cases: 9 edge-mode blurs, 4 other Gaussian variants, 1 optical resolution, 3 fast blurs, 9
// resamples, 4 blends and 6 morphology cases.
std::vector<Case> cases(const void* queue, TextureDesc::PixelFormat format) {
  std::vector<Case> list;
  for (const float radius : {1.5f, 10.0f, 40.0f}) {
    for (const MVLN_EdgeMode mode : {MVLN_EdgeMode_Clamp, MVLN_EdgeMode_Mirror, MVLN_EdgeMode_Zero}) {
      // The radius is named in tenths so that 1.5 stays distinct: "gaussian_r15_edge0" for 1.5
      // with the clamp mode's integer value.
      list.push_back({"gaussian_r" + std::to_string(static_cast<int>(radius * 10)) + "_edge" +
                          std::to_string(static_cast<int>(mode)),
                      width, height, [=](const void* q, const Texture& s, const Texture& d) {
                        GaussianBlur(q, s, d, radius, {}, mode, 0.001f, true).process();
                      }});
    }
  }
  list.push_back({"gaussian_per_channel", width, height, [](const void* q, const Texture& s, const Texture& d) {
                    GaussianBlur(q, s, d, std::array<float, 4>{2.0f, 0.0f, 7.0f, 3.0f}, {}, MVLN_EdgeMode_Mirror,
                                 0.001f, true)
                        .process();
                  }});
  list.push_back({"gaussian_log_linear", width, height, [](const void* q, const Texture& s, const Texture& d) {
                    GaussianBlur(q, s, d, std::array<float, 4>{6.0f, 9.0f, 12.0f, 0.0f}, log_linear(),
                                 MVLN_EdgeMode_Clamp, 0.001f, true)
                        .process();
                  }});
  // This case uses a threshold of 0.01 instead of 0.001, and the amplify is set on the object
  // before process.
  list.push_back({"gaussian_amplified_mixed_scales", width, height,
                  [](const void* q, const Texture& s, const Texture& d) {
                    GaussianBlur blur(q, s, d, std::array<float, 4>{5.0f, 30.0f, 0.0f, 0.0f}, log_linear(),
                                      MVLN_EdgeMode_Clamp, 0.01f, true);
                    blur.set_amplify(1.25f);
                    blur.process();
                  }});
  // 7 wide and 300 tall; its source is made the same size, because its name does not start with
  // "resample".
  list.push_back({"gaussian_tall_thin", 7, 300, [](const void* q, const Texture& s, const Texture& d) {
                    GaussianBlur(q, s, d, 6.0f, {}, MVLN_EdgeMode_Mirror, 0.001f, true).process();
                  }});
  list.push_back({"optical_resolution", width, height, [](const void* q, const Texture& s, const Texture& d) {
                    OpticalResolution(q, s, d, std::array<float, 4>{2.0f, 3.0f, 0.5f, 0.0f}, {}, MVLN_EdgeMode_Clamp,
                                      true)
                        .process();
                  }});
  for (const float radius : {3.0f, 40.0f, 200.0f}) {
    list.push_back({"fast_blur_r" + std::to_string(static_cast<int>(radius)), width, height,
                    [=](const void* q, const Texture& s, const Texture& d) { FastBlur(q, s, d, radius, true).process(); }});
  }
  // These are destination sizes only. Each resample reads a 331x197 source, so 160x90 reduces,
  // 97x197 narrows just the width and 500x301 enlarges.
  const std::pair<std::size_t, std::size_t> sizes[] = {{160, 90}, {97, 197}, {500, 301}};
  for (const auto mode : {ResampleKernel::bilinear, ResampleKernel::bicubic, ResampleKernel::box_average}) {
    for (const auto& [w, h] : sizes) {
      list.push_back({"resample" + std::to_string(static_cast<int>(mode)) + "_" + std::to_string(w) + "x" +
                          std::to_string(h),
                      w, h, [=](const void* q, const Texture& s, const Texture& d) {
                        ResampleKernel(q, s, d, mode, true).process();
                      }});
    }
  }
  // The shared pointers are captured by value, so these textures live as long as the list.
  const auto overlay = frame(queue, format, width, height, 777);
  const auto small_overlay = frame(queue, format, 120, 70, 999);
  const auto mask = frame(queue, format, width, height, 4242);
  for (const auto mode : {BlendKernel::normal, BlendKernel::add, BlendKernel::multiply}) {
    list.push_back({"blend" + std::to_string(static_cast<int>(mode)), width, height,
                    [=](const void* q, const Texture& s, const Texture& d) {
                      BlendKernel(q, s, d, overlay, nullptr, 0.6f, mode, ResampleKernel::bilinear, true).process();
                    }});
  }
  // The 120x70 overlay differs from the 331x197 destination, so here it is resampled bicubically.
  list.push_back({"blend_masked_resampled", width, height, [=](const void* q, const Texture& s, const Texture& d) {
                    BlendKernel(q, s, d, small_overlay, mask, 0.8f, BlendKernel::normal, ResampleKernel::bicubic, true)
                        .process();
                  }});
  // Dilation runs two iterations and erosion one, at each size.
  for (const std::size_t size : {1u, 3u, 20u}) {
    list.push_back({"dilate" + std::to_string(size), width, height, [=](const void* q, const Texture& s, const Texture& d) {
                      DilateKernel(q, s, d, size, 2, true).process();
                    }});
    list.push_back({"erode" + std::to_string(size), width, height, [=](const void* q, const Texture& s, const Texture& d) {
                      ErodeKernel(q, s, d, size, 1, true).process();
                    }});
  }
  return list;
}

int run(bool write, const std::string& folder) {
  const bench::BenchQueue queue;
  // The probe writes to or compares with folder, depending on write.
  bench::ProbeRecorder recorder("filter_probe", write, folder, 42);
  for (const auto format : {TextureDesc::rgba16float, TextureDesc::rgba32float}) {
    for (const Case& c : cases(queue.get(), format)) {
      // This is a prefix test: rfind from position 0 equals 0 only when the name starts with
      // "resample". Any other case gets a source of its own size; the resamples get a 331x197
      // source and a destination of c.width x c.height.
      const bool square = c.name.rfind("resample", 0) != 0;
      const auto source = square ? frame(queue.get(), format, c.width, c.height) : frame(queue.get(), format, width, height);
      // The blank destination is made in the same format as the source, so each case is probed in
      // both formats.
      const auto destination = bench::blank_frame(queue.get(), c.width, c.height, format);
      c.run(queue.get(), source, destination);
      recorder.record(c.name, *destination);
    }
  }
  // The recorder's failure count is returned through probe_main.
  return recorder.failures();
}

}  // namespace
}  // namespace morvalen

// run matches the callback probe_main takes: a write flag and a folder.
int main(int argc, char** argv) { return morvalen::bench::probe_main(argc, argv, morvalen::run); }
