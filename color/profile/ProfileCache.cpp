/*
 * Caches camera and film profiles through one template, ProfileTable, instantiated at the end for
 * both pairs of profile and container. get_lut rejects an empty or inaccessible path, then under
 * the exclusive lock returns a stored profile by its hash, or opens the container with a callback
 * that builds and loads a profile through Kind; the profile is stored only when Open reports
 * success.
 */
#include "color/profile/ProfileCache.h"

#include <mutex>

#include "common/FileUtils.h"
#include "common/Log.h"
#include "common/StringHash.h"
#include "lutfiles/CameraLutXmp.h"
#include "lutfiles/MLutXmp.h"

namespace morvalen::impl {

namespace {

// What differs between the two caches: the name in their messages and how a profile is made.
template <typename Profile>
struct Kind;

template <>
struct Kind<CameraProfile> {
  static constexpr const char* name = "Camera";
  static std::shared_ptr<CameraProfile> make(const void* queue, const _MVLN_StreamSpace_& space,
                                             MVLN_TransformDirection direction) {
    return std::make_shared<CameraProfile>(queue, space, direction, morvalen::Command::WAIT_UNTIL_COMPLETED);
  }
  // Camera containers are opened silently; only the film kind logs each container it opens.
  static void opened(const CameraLutXmp&, const std::string&, const std::string&) {}
};

template <>
struct Kind<FilmProfile> {
  static constexpr const char* name = "Film";
  static std::shared_ptr<FilmProfile> make(const void* queue, const _MVLN_StreamSpace_& space,
                                           MVLN_TransformDirection direction) {
    // Film profiles are converted into 3D LUTs; both kinds pass WAIT_UNTIL_COMPLETED as the wait
    // flag.
    return std::make_shared<FilmProfile>(queue, CLut::type_3d, space, direction,
                                         morvalen::Command::WAIT_UNTIL_COMPLETED);
  }
  static void opened(const MLutXmp& file, const std::string& path, const std::string& cache_dir) {
    log::print(" **********  Film Profile Cache load: %s: %s from cache dir: %s", file.get_id().c_str(), path.c_str(),
               cache_dir.c_str());
  }
};

}  // namespace

template <typename Profile, typename Container>
std::shared_ptr<Profile> ProfileTable<Profile, Container>::get_lut(const void* command_queue, const std::string& path,
                                                                   const std::string& cache_dir,
                                                                   const std::vector<std::uint8_t>& key,
                                                                   const _MVLN_StreamSpace_& space,
                                                                   MVLN_TransformDirection direction) const {
  using K = Kind<Profile>;
  // An empty path means no profile was requested: nullptr, with no message.
  if (path.empty()) return nullptr;
  // A nonzero result from platform::access is taken as a missing file; nothing is stored, so the
  // next request checks the file again.
  if (platform::access(path, 0)) {
    log::error(true, " **********  %s Profile Cache error: file %s not found", K::name, path.c_str());
    return nullptr;
  }
  // The lock stays held through opening and conversion, so a second request for the same key waits
  // and then finds the stored profile, when the first one loaded, instead of loading it twice.
  std::unique_lock lock(mutex_);
  const std::uint64_t hash = get_hash(command_queue, path, cache_dir, space, direction);
  if (const auto found = profiles_.find(hash); found != profiles_.end()) return found->second;
  // A container, from the cache or from its file, is taken only when a profile loads from it:
  // a cache that gives none is read again from the file, and only a profile that loaded is
  // written to the cache.
  std::shared_ptr<Profile> profile;
  // Captures profile by reference; if Open calls it more than once, each call builds a fresh
  // profile and the last one made is the one kept.
  const auto loads = [&](const Container& file) {
    K::opened(file, path, cache_dir);
    profile = K::make(command_queue, space, direction);
    return profile->load(file);
  };
  if (expected<Container> file = Container::Open(path, key, cache_dir, false, loads); !file) {
    log::error(true, " **********  %s Profile Cache error: %s", K::name, file.error().message().c_str());
    return nullptr;
  }
  profiles_.emplace(hash, profile);
  return profile;
}

template <typename Profile, typename Container>
std::uint64_t ProfileTable<Profile, Container>::get_hash(const void* command_queue, const std::string& path,
                                                         const std::string& /*cache_dir*/,
                                                         const _MVLN_StreamSpace_& space,
                                                         MVLN_TransformDirection direction) {
  const std::uint64_t queue = reinterpret_cast<std::uintptr_t>(command_queue);
  const std::uint64_t type = static_cast<std::uint64_t>(static_cast<std::int64_t>(space.type));
  // cache_dir is not part of the key. Example: a queue at address 4096, direction 2 and type 3
  // give 40960 + 2 + 300000 = 340962, plus both string hashes.
  return 10u * queue + static_cast<std::uint32_t>(direction) + string_hash(path) + string_hash(space.id) +
         100'000u * type;
}

template <typename Profile, typename Container>
void ProfileTable<Profile, Container>::invalidate() {
  std::unique_lock lock(mutex_);
  profiles_.clear();
}

template <typename Profile, typename Container>
std::size_t ProfileTable<Profile, Container>::size() const {
  std::unique_lock lock(mutex_);
  return profiles_.size();
}

template class ProfileTable<CameraProfile, CameraLutXmp>;
template class ProfileTable<FilmProfile, MLutXmp>;

}  // namespace morvalen::impl
