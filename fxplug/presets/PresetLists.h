#pragma once

#include <iosfwd>
#include <string>

#include "common/Error.h"
#include "state/ProfileList.h"

namespace morvalen::states::detail {

// The list file of List inside the plug-in bundle: Contents/Resources/profiles/<list name>/
// index_<list group>.json; empty when the bundle cannot be found.
template <class List>
std::string profile_list_path();

// Reads a preset list document into `list`: the member of the root object named by the list's
// group, then the index. All or nothing: a document that is damaged, cut short or lacks a
// member leaves `list` with no presets, no default id and an empty index, and returns 400 with
// the reader's message.
template <class List>
Error read_profile_list(std::istream& in, List& list);

// Loads the list file at `path` into `list`, telling standard output which file it reads (and
// that it is missing, when it is); 505 for a file that cannot be opened.
template <class List>
Error load_profile_list(const std::string& path, List& list);

// A list that loads its bundle file when it is built. Its one instance per process is the
// SimpleSingleton of this type.
template <class List>
struct profiles_repo_impl : List {
  // A list file that is missing or damaged leaves the list empty: the effect then offers no
  // presets, and load_profile_list has said why on standard output.
  profiles_repo_impl() { ignore_error(load_profile_list(profile_list_path<List>(), static_cast<List&>(*this))); }
};

}  // namespace morvalen::states::detail

namespace morvalen::fxplug {

// The process-wide preset lists, loaded from the bundle on first use.
const states::FilmUndulaProfileList& film_undula_presets();
const states::GateWeaveProfileList& gate_weave_presets();

}  // namespace morvalen::fxplug
