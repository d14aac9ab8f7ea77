// The default dust, hairs and scratches laid over a 1080p RGBA16F frame, against one pass
// kernel over the same frame, measured side by side in every iteration. As the film look lays
// them: the first kind from the source into the destination, the others in place over it.
// Counter x_pass is the damage's time over the pass's. The in-place variant lays all three
// kinds over the destination itself, where a pass only touches the texels its patches cover.
// Every patch texture is made before the run, as it is after the first frames of a clip.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "common/SimpleSingleton.h"
#include "common/StringHash.h"
#include "damage/DamageKinds.h"
#include "damage/PatchBundle.h"
#include "damage/PatchCache.h"
#include "damage/PatchKernel.h"
#include "damage/PatchRepo.h"
#include "filters/PassKernel.h"
#include "gpu/GpuDeviceCache.h"
#include "gpu/TextureHolder.h"

namespace morvalen {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(auto&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Kind {
  states::FilmDamage::DamageType type;
  std::shared_ptr<PatchBundle> bundle;
};

std::vector<Kind> default_kinds(void const* queue) {
  const patch_repo& repo = SimpleSingleton<patch_repo>::Instance();
  std::vector<Kind> kinds;
  for (const auto* type : {&impl::dust, &impl::hairs, &impl::scratches}) {
    const auto bundle = repo.get_patch_bundle(string_hash(type->id));
    for (const std::uint64_t size : bundle->get_sizes()) {
      for (std::uint64_t i = 0; i < bundle->get_patch_count(size); ++i) {
        SimpleSingleton<patch_cache>::Instance().get_patch(queue, bundle->get_patch(size, i), i);
      }
    }
    kinds.push_back({*type, bundle});
  }
  return kinds;
}

void BM_DefaultDamage(benchmark::State& state, bool in_place) {
  gpu_device_cache cache;
  const CommandQueueLease queue = cache.borrow_default_command_queue();
  TextureDesc desc;
  desc.width = 1920;
  desc.height = 1080;
  desc.pixel_format = TextureDesc::rgba16float;
  std::vector<std::byte> texels(desc.width * desc.height * 8);
  for (std::size_t i = 0; i < texels.size(); i += 2) texels[i + 1] = static_cast<std::byte>(0x38);  // 0.5
  const auto source = TextureHolder::Make(queue.get(), desc, std::span<std::byte const>(texels));
  const auto destination = desc.make(queue.get());
  const std::vector<Kind> kinds = default_kinds(queue.get());
  PassKernel pass(queue.get(), source, destination, true);
  pass.process();

  const auto lay = [&] {
    auto from = in_place ? destination : source;
    for (const Kind& kind : kinds) {
      PatchKernel(queue.get(), kind.type, kind.bundle, from, destination, true).process();
      from = destination;
    }
  };
  lay();
  double damage_total = 0;
  double pass_total = 0;
  for (auto _ : state) {
    pass_total += seconds_of([&] { pass.process(); });
    const double damage = seconds_of(lay);
    damage_total += damage;
    state.SetIterationTime(damage);
    benchmark::ClobberMemory();
  }
  state.counters["x_pass"] = damage_total / pass_total;
}

BENCHMARK_CAPTURE(BM_DefaultDamage, rgba16f_1080p, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultDamage, rgba16f_1080p_in_place, true)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
