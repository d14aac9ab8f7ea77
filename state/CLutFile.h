#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace morvalen::network {
struct ProfileInfoProtocol;
}

namespace morvalen::states {

// A reference to a profile LUT file of the user's library: a camera profile (".clut") or a film
// or print stock (".mlut"). `id_hash` is the string hash of `id`; every setter and assignment
// keep it so, while the copy constructor and reading a document keep the value they are given.
struct CLutFile {
  CLutFile() = default;
  // Copies all members; `id_hash` is copied as stored.
  CLutFile(const CLutFile&) = default;
  // Assigns all members, except that `id_hash` becomes the hash of the assigned id.
  CLutFile& operator=(const CLutFile& other);
  ~CLutFile() = default;

  std::string get_id() const { return id; }
  // `storage_dir_path` followed directly by `local_path`: no separator is inserted.
  std::string get_path() const { return storage_dir_path + local_path; }
  std::string get_cache_dir() const { return cache_dir_path; }
  std::string get_storage_dir() const { return storage_dir_path; }
  void set_cache_dir(const std::string& path) { cache_dir_path = path; }
  void set_storage_dir(const std::string& path) { storage_dir_path = path; }
  void set_id(const std::string& profile_id);
  // Sets the id with its hash and the LUT file's path; the flags and folders stay as they are.
  void set(const std::string& profile_id, const std::string& path);
  // The same from a catalogue record: its id and its local path.
  void set(const network::ProfileInfoProtocol& profile);

  // JSON form of the render state; defined with the state's serializers.
  template <class Archive>
  void save(Archive& archive) const;
  template <class Archive>
  void load(Archive& archive);

  std::string id;         // the profile's id in the catalogue; empty when none is chosen
  bool is_exist = false;  // whether the LUT file was found readable when last resolved
  bool normalize = true;  // whether the pipeline's normalisation step applies to this profile
  std::uint64_t id_hash = std::numeric_limits<std::uint64_t>::max();  // all ones in a new reference
  std::string local_path;        // the LUT file's path relative to `storage_dir_path`
  std::string cache_dir_path;    // the folder of the decoded-LUT cache of this kind of profile
  std::string storage_dir_path;  // the user's profile-storage folder
};

}  // namespace morvalen::states
