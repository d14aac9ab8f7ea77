#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "color/profile/Profile.h"
#include "common/StreamSpace.h"

namespace morvalen {

namespace impl {

// The table behind both profile caches: one profile per command queue, file, space and
// direction, loaded on first request and kept for the life of the process. Every call holds
// the lock exclusively, opening, deciphering and converting included; only a profile that
// loaded is stored (and only its container is written to the cache folder), so a file that
// failed is read again at the next request, and a failure or an exception leaves the table as
// it was.
template <typename Profile, typename Container>
class ProfileTable {
public:
  std::shared_ptr<Profile> get_lut(const void* command_queue, const std::string& path, const std::string& cache_dir,
                                   const std::vector<std::uint8_t>& key, const _MVLN_StreamSpace_& space,
                                   MVLN_TransformDirection direction) const;
  // 10·q + d + h(path) + h(space id) + 100000·type, wrapping modulo 2⁶⁴.
  static std::uint64_t get_hash(const void* command_queue, const std::string& path, const std::string& cache_dir,
                                const _MVLN_StreamSpace_& space, MVLN_TransformDirection direction);
  void invalidate();
  // How many profiles the table holds.
  std::size_t size() const;

private:
  mutable std::shared_mutex mutex_;
  mutable std::unordered_map<std::uint64_t, std::shared_ptr<Profile>> profiles_;
};

}  // namespace impl

class CameraLutXmp;
class MLutXmp;

// The process-wide camera profiles (reached through SimpleSingleton), from ".clut" containers.
class camera_profile_cache : public impl::ProfileTable<CameraProfile, CameraLutXmp> {};

// The process-wide film and print profiles (reached through SimpleSingleton), from ".mlut"
// containers.
class film_profile_cache : public impl::ProfileTable<FilmProfile, MLutXmp> {};

}  // namespace morvalen
