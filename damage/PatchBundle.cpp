/*
 * Builds a damage kind's bundle of patch images. Every image is decoded once, in parallel, for its
 * size, and grouped into buckets by pixel area. The buckets are then topped up by repeating the
 * images until each holds the same number of patches. Each bucket is then shuffled, and
 * PatchBundle answers lookups by area and index from the shared, unchanging result.
 */
#include "damage/PatchBundle.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "common/Config.h"
#include "common/Log.h"
#include "common/StringHash.h"
#include "damage/PatchRandom.h"
#include "gpu/TextureInput.h"
#include "shaders/runtime/ParallelRanges.h"

namespace morvalen {

namespace impl {

// State a bundle shares among its copies; built once in the constructor and only read after that.
struct PatchBundleImpl {
  // What decoding one image reported: its size, or the failure's message.
  struct Decoded {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t channels = 0;
    bool ok = false;
    std::string error;
  };

  PatchBundleImpl(const states::FilmDamage::DamageType& type, const PatchBundle::Images& images,
                  states::PatchType patch_type, std::uint64_t wanted);

  // One loading pass: every image in order goes into the bucket of its area while that bucket
  // holds fewer than `count` patches.
  void load_patch_size(const PatchBundle::Images& images, const std::vector<Decoded>& decoded,
                       states::PatchType patch_type);
  bool any_bucket_short() const;

  states::FilmDamage::DamageType damage_type;
  // Patches keyed by width × height, so images of different shapes but equal area share a bucket.
  std::map<std::uint64_t, std::vector<std::shared_ptr<const states::PatchImage>>> buckets;
  std::vector<std::uint64_t> sizes;
  // Patches each bucket is to hold: the wanted number, lowered to the fullest bucket's size after
  // the first pass.
  std::uint64_t count = 0;
  std::uint64_t id = 0;
};

namespace {

constexpr auto patch_format = static_cast<TextureDesc::PixelFormat>(config::patch_pixel_format);

// Every image decoded once, in parallel: a pass only needs the sizes, and a second pass over
// the same bytes would decode them to the same result.
std::vector<PatchBundleImpl::Decoded> decode_all(const PatchBundle::Images& images) {
  std::vector<PatchBundleImpl::Decoded> decoded(images.size());
  shaders::parallel_ranges(images.size(), 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      std::vector<std::uint8_t> pixels;
      std::size_t width = 0;
      std::size_t height = 0;
      std::size_t channels = 0;
      PatchBundleImpl::Decoded& result = decoded[i];
      // A failure keeps ok false and stores its message, which every loading pass logs.
      if (const Error error =
              morvalen::TextureInput::image_to_data(images[i], patch_format, pixels, width, height, channels)) {
        result.error = error.message();
        continue;
      }
      result = {width, height, channels, true, {}};
    }
  });
  return decoded;
}

// Each bucket gets its own generator, seeded with the patch engine's seed value: the random
// device's, or the injected seed, which makes the order the same on every run.
void shuffle(std::vector<std::shared_ptr<const states::PatchImage>>& bucket) {
  if (bucket.size() < 2) return;
  std::mt19937 generator(PatchRandom::instance().seed_value());
  const std::size_t n = bucket.size();
  // Forward Fisher–Yates: slot i takes a uniform pick from slots i to n-1.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::size_t j = std::uniform_int_distribution<std::size_t>(0, n - 1 - i)(generator);
    if (j != 0) std::swap(bucket[i], bucket[i + j]);
  }
}

}  // namespace

PatchBundleImpl::PatchBundleImpl(const states::FilmDamage::DamageType& type, const PatchBundle::Images& images,
                                 states::PatchType patch_type, std::uint64_t wanted)
    : damage_type(type), count(wanted), id(string_hash(type.id)) {
  const std::vector<Decoded> decoded = decode_all(images);
  load_patch_size(images, decoded, patch_type);
  std::uint64_t largest = 0;
  for (const auto& [area, bucket] : buckets) largest = std::max<std::uint64_t>(largest, bucket.size());
  // Example: wanted 4, area A with 3 images, area B with 1. The first pass fills A to 3 and B to
  // 1, count drops to 3, and further passes repeat B's image until it holds 3. With no decoded
  // image there are no buckets, and count becomes 0.
  count = std::min(count, largest);
  while (any_bucket_short()) load_patch_size(images, decoded, patch_type);
  // The map iterates by ascending area, so sizes comes out sorted.
  for (auto& [area, bucket] : buckets) {
    shuffle(bucket);
    sizes.push_back(area);
  }
}

void PatchBundleImpl::load_patch_size(const PatchBundle::Images& images, const std::vector<Decoded>& decoded,
                                      states::PatchType patch_type) {
  for (std::size_t i = 0; i < images.size(); ++i) {
    const Decoded& image = decoded[i];
    if (!image.ok) {
      log::error(true, "PatchControllerImpl error: %s", image.error.c_str());
      continue;
    }
    auto& bucket = buckets[image.width * image.height];
    // Images past the quota are skipped, so a pass never overfills a bucket.
    if (bucket.size() >= count) continue;
    bucket.push_back(std::make_shared<const states::PatchImage>(
        states::PatchImage{id, images[i], image.width, image.height, image.channels, patch_type}));
  }
}

bool PatchBundleImpl::any_bucket_short() const {
  return std::any_of(buckets.begin(), buckets.end(), [this](const auto& entry) { return entry.second.size() < count; });
}

}  // namespace impl

PatchBundle::PatchBundle(const states::FilmDamage::DamageType& type, const Images& images, states::PatchType patch_type,
                         std::uint64_t count)
    : impl_(std::make_shared<impl::PatchBundleImpl>(type, images, patch_type, count)) {}

PatchBundle::~PatchBundle() = default;

const states::FilmDamage::DamageType& PatchBundle::get_damage_type() const { return impl_->damage_type; }

std::vector<std::uint64_t> PatchBundle::get_sizes() const { return impl_->sizes; }

// An area with no bucket has 0 patches.
std::uint64_t PatchBundle::get_patch_count(std::uint64_t size) const {
  const auto bucket = impl_->buckets.find(size);
  return bucket == impl_->buckets.end() ? 0 : bucket->second.size();
}

std::shared_ptr<const states::PatchImage> PatchBundle::get_patch(std::uint64_t size, std::uint64_t index) const {
  const auto bucket = impl_->buckets.find(size);
  if (bucket == impl_->buckets.end() || bucket->second.empty()) return nullptr;
  // The index wraps around the bucket, so any index is valid; an unknown area gives null.
  return bucket->second[index % bucket->second.size()];
}

}  // namespace morvalen
