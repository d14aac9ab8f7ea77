// The default dust, hairs and scratches laid over a 1080p RGBA16F frame, against one pass
// kernel and the all-core copy of the same frame, measured side by side in every iteration
// (bench::measure; counters x_pass and x_all_core_copy: the damage's time over each). Every
// iteration draws the same patches from a fixed seed. As the film look lays them: the first kind from the source
// into the destination, the others in place over it. The in-place variant lays all three kinds
// over the destination itself, where a pass touches only the texels its patches cover. Every
// patch texture is made before the run, as it is after the first frames of a clip.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "common/SimpleSingleton.h"
#include "common/StringHash.h"
#include "damage/DamageKinds.h"
#include "damage/PatchBundle.h"
#include "damage/PatchCache.h"
#include "damage/PatchKernel.h"
#include "damage/PatchRandom.h"
#include "damage/PatchRepo.h"
#include "filters/PassKernel.h"
#include "support/GpuFrames.h"

namespace morvalen {
namespace {

using bench::BenchQueue;
using bench::blank_frame;
using bench::detailed_frame;

// One frame of the three default kinds, a patch kernel per kind.
class DefaultDamage : public PassKernel {
public:
  DefaultDamage(const void* queue, const std::shared_ptr<TextureHolder>& source,
                const std::shared_ptr<TextureHolder>& destination)
      : PassKernel(queue, source, destination, true) {
    const patch_repo& repo = SimpleSingleton<patch_repo>::Instance();
    for (const auto* type : {&impl::dust, &impl::hairs, &impl::scratches}) {
      const auto bundle = repo.get_patch_bundle(string_hash(type->id));
      for (const std::uint64_t size : bundle->get_sizes()) {
        for (std::uint64_t i = 0; i < bundle->get_patch_count(size); ++i) {
          SimpleSingleton<patch_cache>::Instance().get_patch(queue, bundle->get_patch(size, i), i);
        }
      }
      kinds_.push_back({*type, bundle});
    }
  }

  void process() override {
    std::shared_ptr<TextureHolder> from = get_source();
    for (const Kind& kind : kinds_) {
      PatchKernel(get_command_queue(), kind.type, kind.bundle, from, get_destination(), true).process();
      from = get_destination();
    }
  }

private:
  struct Kind {
    states::FilmDamage::DamageType type;
    std::shared_ptr<PatchBundle> bundle;
  };
  std::vector<Kind> kinds_;
};

void BM_DefaultDamage(benchmark::State& state, bool in_place) {
  const BenchQueue queue;
  const auto source = detailed_frame(queue.get(), 1920, 1080);
  const auto destination = blank_frame(queue.get(), 1920, 1080);
  PassKernel pass(queue.get(), source, destination, true);
  DefaultDamage damage(queue.get(), in_place ? destination : source, destination);
  // Every iteration draws the same patches: the patch engine restarts from one seed each time.
  auto& random = impl::PatchRandom::instance();
  bench::measure_against_pass(state, pass, damage, [&random] { random.inject_seed(20240917u); });
  random.inject_seed(std::nullopt);
}

BENCHMARK_CAPTURE(BM_DefaultDamage, rgba16f_1080p, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultDamage, rgba16f_1080p_in_place, true)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
