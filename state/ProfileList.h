#pragma once

// The preset lists of the two effects: named presets of an effect's state record, as a bundle
// file lists them, with an index from a preset's id to its position.
#include "state/JsonArchive.h"
// cereal's vector support, after the header that configures cereal:
#include <cereal/types/vector.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/Expected.h"
#include "common/StringHash.h"
#include "state/StateRecords.h"

namespace morvalen::states {

// The list name (the folder of the list file) and the list group (the root key of the file and
// part of its name) of each effect's list.
inline constexpr char FilmUndulaProfileName[] = "film_undula";
inline constexpr char FilmUndulaProfileGroup[] = "film";
inline constexpr char GateWeaveProfileName[] = "gate_weave";
inline constexpr char GateWeaveProfileGroup[] = "film";

namespace detail {

// One preset: the text the effect's "Profile" pop-up shows, its id, and the record it applies.
template <class T>
struct ProfileItem {
  std::string name;
  std::string id;
  T profile;

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t /*version*/) {
    archive(CEREAL_NVP(name), CEREAL_NVP(id), CEREAL_NVP(profile));
  }
};

// One preset list. `index_` maps the string hash of a preset's id to its position in
// `profiles`; when two presets share an id (or a hash), the later one is indexed.
template <class Item, const char* Name, const char* Group>
struct ProfileList {
  using item_type = Item;
  static constexpr const char* list_name = Name;
  static constexpr const char* list_group = Group;

  std::int32_t revision = 1;
  std::string name = Name;
  std::string group_name = Group;
  std::string default_id;
  std::vector<Item> profiles;
  std::map<std::uint64_t, std::size_t> index_;

  // Rebuilds `index_` from `profiles`.
  void build_index() {
    index_.clear();
    for (std::size_t i = 0; i < profiles.size(); ++i) index_.insert_or_assign(string_hash(profiles[i].id), i);
  }

  // A copy of the preset the index holds for `id` (only the hash is compared), or 502.
  expected<Item> find_profile(std::string_view id) const {
    const auto found = index_.find(string_hash(id));
    if (found == index_.end()) return unexpected_error(Error(CommonError::not_found, std::string(id)));
    return profiles[found->second];
  }

  // The stored members; the index is not stored.
  template <class Archive>
  void serialize(Archive& archive, std::uint32_t /*version*/) {
    archive(CEREAL_NVP(name), CEREAL_NVP(group_name), CEREAL_NVP(revision), CEREAL_NVP(default_id),
            CEREAL_NVP(profiles));
  }
};

}  // namespace detail

using FilmUndulaProfileItem = detail::ProfileItem<FilmUndula>;
using FilmUndulaProfileList = detail::ProfileList<FilmUndulaProfileItem, FilmUndulaProfileName, FilmUndulaProfileGroup>;
using GateWeaveProfileItem = detail::ProfileItem<GateWeave>;
using GateWeaveProfileList = detail::ProfileList<GateWeaveProfileItem, GateWeaveProfileName, GateWeaveProfileGroup>;

}  // namespace morvalen::states
