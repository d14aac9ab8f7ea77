/*
 * Decodes every built-in definition into a PatchBundle when the repository is constructed, and
 * stores each under the string hash of its kind's id. The ids vector records the definition order,
 * and the map answers lookups.
 */
#include "damage/PatchRepo.h"

#include <map>

#include "common/StringHash.h"
#include "damage/PatchBundleStore.h"

namespace morvalen {

namespace impl {

// Keeps the order of the definitions, which the map alone would not, since std::map orders by
// hash.
struct patch_repo_impl {
  std::vector<std::uint64_t> ids;
  std::map<std::uint64_t, std::shared_ptr<PatchBundle>> bundles;
};

}  // namespace impl

patch_repo::patch_repo() : impl_(std::make_shared<impl::patch_repo_impl>()) {
  for (const PatchBundleDefinition& definition : impl::patch_bundle_store()) {
    // Each bundle asks for patches_per_size per bucket, which its constructor lowers to its
    // largest bucket.
    auto bundle = std::make_shared<PatchBundle>(definition.damage_type, definition.patches.get(), definition.patch_type,
                                                patches_per_size);
    const std::uint64_t id = string_hash(definition.damage_type.id);
    impl_->bundles[id] = std::move(bundle);
    impl_->ids.push_back(id);
  }
}

patch_repo::~patch_repo() = default;

const std::vector<std::uint64_t>& patch_repo::get_bundle_ids() const { return impl_->ids; }

std::shared_ptr<PatchBundle> patch_repo::get_patch_bundle(std::uint64_t id) const {
  const auto found = impl_->bundles.find(id);
  // A missing id gives an empty pointer instead of inserting an entry.
  return found == impl_->bundles.end() ? nullptr : found->second;
}

}  // namespace morvalen
