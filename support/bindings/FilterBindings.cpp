// The host kernels of the filter functions: the pass, resampling, blending, morphology, warp,
// the texture transforms, the channel split and merge with the plane convolutions, and the fast
// blur's line pass.
#include <array>

#include "filters/BlendKernel.h"
#include "filters/FastBlur.h"
#include "filters/GaussianBlur.h"
#include "filters/MorphKernel.h"
#include "filters/PassKernel.h"
#include "filters/ResampleKernel.h"
#include "filters/WarpKernel.h"
#include "shaders/abi/EdgeMode.h"
#include "shaders/abi/filters/Blend.h"
#include "shaders/abi/filters/ChannelPlanes.h"
#include "shaders/abi/filters/Convolve.h"
#include "shaders/abi/filters/ConvolveChannels.h"
#include "shaders/abi/filters/Convolve2Line.h"
#include "shaders/abi/filters/Crop.h"
#include "shaders/abi/filters/Flip.h"
#include "shaders/abi/filters/ImageToOneChannel.h"
#include "shaders/abi/filters/Morphology.h"
#include "shaders/abi/filters/OneChannelToImage.h"
#include "shaders/abi/filters/Pass.h"
#include "shaders/abi/filters/Resample.h"
#include "shaders/abi/filters/Rotate90.h"
#include "shaders/abi/filters/Warp.h"
#include "support/bindings/BindingCase.h"

namespace morvalen::test::bindings {

namespace {

namespace abi = shaders::abi;

// A blur with one channel on a reduced plane: splits into planes, convolves each along rows and
// columns, merges.
void gaussian_blur(const BindingContext& gpu) {
  GaussianBlur(gpu.queue(), gpu.texture(8, 8), gpu.target(8, 8), std::array<float, 4>{1.0f, 0.0f, 40.0f, 0.0f}, {},
               MVLN_EdgeMode_Clamp, 0.001f, true)
      .process();
}

// A blur of every channel on quarter planes of one size: one split and one merge of all planes.
void gaussian_blur_on_planes_of_one_size(const BindingContext& gpu) {
  GaussianBlur(gpu.queue(), gpu.texture(8, 8), gpu.target(8, 8), std::array<float, 4>{40.0f, 40.0f, 40.0f, 40.0f}, {},
               MVLN_EdgeMode_Clamp, 0.001f, true)
      .process();
}

// A blur on planes of the texture's size: the split, the passes and the merge in one function.
void gaussian_blur_in_one_pass(const BindingContext& gpu) {
  GaussianBlur(gpu.queue(), gpu.texture(8, 8), gpu.target(8, 8), 1.0f, {}, MVLN_EdgeMode_Clamp, 0.001f, true).process();
}

}  // namespace

BindingCases filter_binding_cases() {
  BindingCases cases = {
      {abi::pass::name,
       [](const BindingContext& gpu) { PassKernel(gpu.queue(), gpu.texture(), gpu.target(), true).process(); }},
      {abi::blend::name,
       [](const BindingContext& gpu) {
         BlendKernel(gpu.queue(), gpu.texture(), gpu.target(), gpu.texture(2, 2), gpu.texture(), 0.5f, BlendKernel::add,
                     ResampleKernel::bicubic, true)
             .process();
         BlendKernel(gpu.queue(), gpu.texture(), gpu.target(), nullptr, nullptr, 0.5f, BlendKernel::normal,
                     ResampleKernel::bilinear, true)
             .process();
       },
       {"overlay", "has_mask", "opacity", "mode", "interpolation", "mask"}},
      {abi::morphology::dilate_name,
       [](const BindingContext& gpu) { DilateKernel(gpu.queue(), gpu.texture(), gpu.target(), 1, 1, true).process(); }},
      {abi::morphology::erode_name,
       [](const BindingContext& gpu) { ErodeKernel(gpu.queue(), gpu.texture(), gpu.target(), 1, 1, true).process(); }},
      {abi::warp::name,
       [](const BindingContext& gpu) {
         WarpKernel(gpu.queue(), WarpKernel::Options{}, gpu.texture(), gpu.target(), true).process();
       }},
      {abi::crop::name,
       [](const BindingContext& gpu) { TextureHolder::Crop(gpu.texture(), 0.25f, 0.25f, 0.0f, 0.0f); }},
      {abi::flip::name, [](const BindingContext& gpu) { TextureHolder::Flip(gpu.texture(), flip_both); }},
      {abi::rotate90::name,
       [](const BindingContext& gpu) { TextureHolder::Rotate90(gpu.texture(), rotate_clockwise); }},
      {abi::image_to_one_channel::name, gaussian_blur},
      {abi::one_channel_to_image::name, gaussian_blur},
      {abi::channel_planes::split_name, gaussian_blur_on_planes_of_one_size},
      {abi::channel_planes::merge_name, gaussian_blur_on_planes_of_one_size},
      {abi::convolve::horizontal_name, gaussian_blur},
      {abi::convolve::vertical_name, gaussian_blur},
      {abi::convolve_channels::name, gaussian_blur_in_one_pass},
      {abi::convolve2_line::name,
       [](const BindingContext& gpu) {
         FastBlur(gpu.queue(), gpu.texture(8, 8), gpu.target(8, 8), 2.0f, true).process();
       }},
  };
  for (const ResampleKernel::Mode mode :
       {ResampleKernel::bilinear, ResampleKernel::bicubic, ResampleKernel::box_average}) {
    cases.push_back({abi::resample::names[mode], [mode](const BindingContext& gpu) {
                       ResampleKernel(gpu.queue(), gpu.texture(4, 4), gpu.target(2, 3), mode, true).process();
                     }});
  }
  return cases;
}

}  // namespace morvalen::test::bindings
