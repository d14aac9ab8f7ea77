#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "damage/FilmDamage.h"
#include "damage/PatchImage.h"

namespace morvalen {

namespace impl {
struct PatchBundleImpl;
}

// The patches of one damage kind, grouped by pixel area (width × height) into buckets that are
// each filled to the same count and shuffled from PatchRandom's seed value, so that a seed
// injected before construction gives the same order every run. Complete when constructed and
// read-only afterwards, so any number of threads may read it at once. Copies share one
// implementation.
class PatchBundle {
public:
  using Images = std::vector<std::vector<unsigned char>>;

  // Decodes every image to learn its size and files it into the bucket of its area. `count` is
  // the number of patches wanted per bucket; it is lowered to the largest bucket's size, and
  // smaller buckets are padded with repeats of their own images up to it. Images that fail to
  // decode are logged and left out.
  PatchBundle(const states::FilmDamage::DamageType& type, const Images& images, states::PatchType patch_type,
              std::uint64_t count);
  ~PatchBundle();

  const states::FilmDamage::DamageType& get_damage_type() const;
  // The pixel areas that have a bucket, ascending.
  std::vector<std::uint64_t> get_sizes() const;
  // The number of patches in the bucket of exactly that area; 0 when there is none.
  std::uint64_t get_patch_count(std::uint64_t size) const;
  // The patch at `index` modulo the bucket's length; empty when there is no such bucket or it
  // is empty.
  std::shared_ptr<const states::PatchImage> get_patch(std::uint64_t size, std::uint64_t index) const;

private:
  std::shared_ptr<impl::PatchBundleImpl> impl_;
};

}  // namespace morvalen
