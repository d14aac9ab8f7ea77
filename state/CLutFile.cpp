/*
 * Keeps a LUT reference's `id_hash` equal to the hash of its id whenever an id is set or assigned.
 */
#include "state/CLutFile.h"

#include "common/StringHash.h"
#include "src/profile/ProfileInfoProtocol.h"

namespace morvalen::states {

CLutFile& CLutFile::operator=(const CLutFile& other) {
  id = other.id;
  is_exist = other.is_exist;
  normalize = other.normalize;
  // Recomputed, not copied: the target's hash matches its id even when `other` carries a hash read
  // from a document.
  id_hash = string_hash(id);
  local_path = other.local_path;
  cache_dir_path = other.cache_dir_path;
  storage_dir_path = other.storage_dir_path;
  return *this;
}

void CLutFile::set_id(const std::string& profile_id) {
  id = profile_id;
  id_hash = string_hash(id);
}

void CLutFile::set(const std::string& profile_id, const std::string& path) {
  set_id(profile_id);
  local_path = path;
}

void CLutFile::set(const network::ProfileInfoProtocol& profile) { set(profile.id, profile.local_path); }

}  // namespace morvalen::states
