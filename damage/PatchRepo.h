#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "damage/PatchBundle.h"

namespace morvalen {

namespace impl {
struct patch_repo_impl;
}

// The process-wide built-in patch bundles, one per built-in damage kind, each under the string
// hash of its kind's id. Reached through SimpleSingleton<patch_repo>::Instance(); it decodes
// every embedded image once, when first used, and is read-only afterwards.
class patch_repo {
public:
  // Patches asked of each bundle per size; larger than every embedded group.
  static constexpr std::uint64_t patches_per_size = 512;

  patch_repo();
  ~patch_repo();
  patch_repo(const patch_repo&) = delete;
  patch_repo& operator=(const patch_repo&) = delete;

  // The bundle ids in the order of the built-in definitions: dust, hairs, scratches.
  const std::vector<std::uint64_t>& get_bundle_ids() const;
  // The bundle stored under `id`; empty when there is none.
  std::shared_ptr<PatchBundle> get_patch_bundle(std::uint64_t id) const;

private:
  std::shared_ptr<impl::patch_repo_impl> impl_;
};

}  // namespace morvalen
