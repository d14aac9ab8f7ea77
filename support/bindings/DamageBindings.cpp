// The host kernel of the patch overlay functions: a film-damage frame of one to four patches.
#include <optional>
#include <stdexcept>
#include <string>

#include "common/SimpleSingleton.h"
#include "common/StringHash.h"
#include "damage/DamageKinds.h"
#include "damage/PatchKernel.h"
#include "damage/PatchKernelImpl.h"
#include "damage/PatchRandom.h"
#include "damage/PatchRepo.h"
#include "shaders/abi/damage/PatchOverlay.h"
#include "support/bindings/BindingCase.h"

namespace morvalen::test::bindings {

namespace {

namespace abi = shaders::abi;

constexpr std::uint32_t max_seed = 100000;

// A dust frame whose drawn patch count is `count` (of at most one pass), laid by the patch kernel.
void lay_patches(const BindingContext& gpu, std::uint64_t count) {
  states::FilmDamage::DamageType type = impl::dust;
  type.amount.value = static_cast<float>(abi::patch_overlay::max_patches);
  const std::uint64_t total = impl::patch_total(type);
  std::uint32_t seed = 1;
  while (impl::draw_patch_count(seed, total) != count) {
    if (++seed > max_seed) throw std::runtime_error("no seed draws " + std::to_string(count) + " patches");
  }
  impl::PatchRandom::instance().inject_seed(seed);
  const auto bundle = SimpleSingleton<patch_repo>::Instance().get_patch_bundle(string_hash("dust"));
  PatchKernel(gpu.queue(), type, bundle, gpu.texture(16, 16), gpu.target(16, 16), true).process();
  impl::PatchRandom::instance().inject_seed(std::nullopt);
}

}  // namespace

BindingCases damage_binding_cases() {
  BindingCases cases;
  for (std::uint32_t count = 1; count <= abi::patch_overlay::max_patches; ++count) {
    cases.push_back(
        {abi::patch_overlay::names[count - 1], [count](const BindingContext& gpu) { lay_patches(gpu, count); }});
  }
  return cases;
}

}  // namespace morvalen::test::bindings
