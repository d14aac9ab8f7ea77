// Output probe of the optical stages and the grain: film grain (default, magnified, mono, fast
// softening, on a 4K frame), scan grain, chromatic-aberration reduction at three settings,
// halation, bloom and the two mixed (with and without the mask views), each on fixed frames
// (RGBA16F frames of hashed and of smooth values at 1080p, an RGBA32F frame of odd size). The
// grain engines are seeded afresh before each case. The destination's bytes are written to DIR
// (`optics_probe write DIR`) or compared with what an earlier build wrote there
// (`optics_probe compare DIR`).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernels/bloom/FilmBloomKernel.h"
#include "kernels/ca_reduction/CAReductionKernel.h"
#include "kernels/grain/FilmGrainKernel.h"
#include "kernels/grain/GrainRandom.h"
#include "kernels/grain/ScanGrainKernel.h"
#include "kernels/halation/HalationKernel.h"
#include "kernels/mixer/HalationBloomMixer.h"
#include "support/GpuFrames.h"
#include "support/OutputProbe.h"

namespace morvalen {
namespace {

using Frame = std::shared_ptr<TextureHolder>;

struct Case {
  std::string name;
  std::function<void(State&)> settings;
  std::function<void(const void*, const State&, const Frame&, const Frame&)> run;
};

template <typename Stage>
std::function<void(const void*, const State&, const Frame&, const Frame&)> stage() {
  return [](const void* queue, const State& state, const Frame& source, const Frame& destination) {
    Stage(queue, state, source, destination, true, "").process();
  };
}

std::vector<Case> cases() {
  const auto keep = [](State&) {};
  const auto both = [](State& s) {
    s.halation_options.enabled = true;
    s.bloom_options.enabled = true;
  };
  return {
      {"film_grain", keep, stage<FilmGrainKernel>()},
      {"film_grain_magnified", [](State& s) { s.grain_options.scale.value = 20.0f; }, stage<FilmGrainKernel>()},
      {"film_grain_mono_coarse",
       [](State& s) {
         s.grain_options.is_colored = false;
         s.grain_options.cluster_size = 5.0f;
         s.grain_options.amount.value = 80.0f;
       },
       stage<FilmGrainKernel>()},
      {"film_grain_fast_softening",
       [](State& s) { s.grain_options.resolution_type = states::Grain::ResolutionType{1}; }, stage<FilmGrainKernel>()},
      {"scan_grain", [](State& s) { s.grain_options.type = 1; }, stage<ScanGrainKernel>()},
      {"ca_reduction", keep, stage<CAReductionKernel>()},
      {"ca_reduction_no_details", [](State& s) { s.input.ca_reduction.details.value = 0.0f; },
       stage<CAReductionKernel>()},
      {"ca_reduction_strong",
       [](State& s) {
         s.input.ca_reduction.details.value = 100.0f;
         s.input.ca_reduction.amount.value = 100.0f;
       },
       stage<CAReductionKernel>()},
      {"halation", keep, stage<HalationKernel>()},
      {"bloom", keep, stage<FilmBloomKernel>()},
      {"mixer_both", both, stage<HalationBloomMixer>()},
      {"mixer_both_mask_views",
       [both](State& s) {
         both(s);
         s.halation_options.mask_view.mode = true;
         s.bloom_options.mask_view.mode = true;
       },
       stage<HalationBloomMixer>()},
  };
}

int run(bool write, const std::string& folder) {
  const bench::BenchQueue queue;
  bench::ProbeRecorder recorder("optics_probe", write, folder, 50);
  struct Input {
    std::string name;
    Frame frame;
  };
  const std::vector<Input> inputs = {
      {"hashed_1080p",
       bench::probe_frame(queue.get(), TextureDesc::rgba16float, 1920, 1080, bench::hashed_probe_value)},
      {"smooth_1080p", bench::detailed_frame(queue.get(), 1920, 1080)},
      {"hashed_1283x721",
       bench::probe_frame(queue.get(), TextureDesc::rgba32float, 1283, 721, bench::hashed_probe_value)},
  };
  const auto record = [&](const std::string& name, const Case& c, const Frame& source) {
    State state;
    c.settings(state);
    const TextureDesc desc = source->get_desc();
    const Frame destination = bench::blank_frame(queue.get(), desc.width, desc.height, desc.pixel_format);
    film_grain_random().seed(1);
    scan_grain_random().seed(1);
    c.run(queue.get(), state, source, destination);
    recorder.record(name, *destination);
  };
  for (const Input& input : inputs) {
    for (const Case& c : cases()) record(c.name + "_" + input.name, c, input.frame);
  }
  // The grain canvas enlarged onto a frame larger than the part of it that covers the frame.
  const Case magnified_4k{"film_grain_magnified_4k", [](State& s) { s.grain_options.scale.value = 48.0f; },
                          stage<FilmGrainKernel>()};
  record(magnified_4k.name, magnified_4k, bench::detailed_frame(queue.get(), 3840, 2160));
  return recorder.failures();
}

}  // namespace
}  // namespace morvalen

int main(int argc, char** argv) { return morvalen::bench::probe_main(argc, argv, morvalen::run); }
