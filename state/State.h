#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "common/Error.h"
#include "common/Sliders.h"
#include "damage/FilmDamage.h"
#include "state/StateRecords.h"

namespace morvalen::platform {
class User;
}
namespace morvalen::processor {
class StreamInput;
}

namespace morvalen {

// The render state: every setting of one effect instance, the one value record that drives
// every stage of the film look. A default-constructed state holds the default of every member.
//
// A state is copied whole into every stage that reads it. Its only owning members are the
// strings of the input space and of the three profile references and the damage list; the film
// damage record's lock is the only lock inside it (taken while that member is copied). A state
// is written, read, copied or assigned only while no other thread changes it.
class State {
public:
  // A per-channel blur; never stored.
  struct Blur {
    bool include = false;
    bool enabled = false;
    bool legacy = false;
    bool gang = true;
    states::Limits r_radius{4, 0, 120, {0, 1}};
    states::Limits g_radius{4, 0, 120, {0, 1}};
    states::Limits b_radius{4, 0, 120, {0, 1}};
  };

  // A colour-checker chart selection; never stored.
  struct ColorChecker {
    bool include = false;
    bool enabled = false;
    std::int32_t cc_index = 0;  // index into Settings::Main::ColorChecker::names
  };

  State() = default;
  // Copies every member; profile references keep their stored `id_hash`.
  State(const State&) = default;
  // Profile references recompute `id_hash` from their ids.
  State& operator=(const State&) = default;
  // Moves the input space's id and name; everything else, the profile references and the damage
  // list included, is copied. There is no move constructor: building from a temporary copies.
  State& operator=(State&&) = default;
  ~State() = default;

  // JSON form: the members of the State object (the caller's archive writes its class version).
  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);

  // Preset file: the state as a JSON document with the root key "state", for the LUT-baking
  // application. `store` writes a copy of this state with its profile references re-resolved;
  // the preset is written even when a reference cannot be resolved, and the result then reports
  // that reference's error. Nothing reaches the stream when writing fails.
  Error store(std::ostream& out, const platform::User& user) const;
  // Reads a preset file into this state, replaces the input space by the list's entry for its id
  // and re-resolves the profile references. A text that cannot be read (400 with the JSON
  // library's message) or a missing list leaves this state unchanged.
  Error restore(std::istream& in, const platform::User& user, const std::shared_ptr<processor::StreamInput>& list);

  // Re-resolves the film, print-media and camera references against the user's databases and
  // the built-in print list. Each is resolved even when another fails; the result is the first
  // failure, or success.
  Error update(const platform::User& user, const std::shared_ptr<processor::StreamInput>& list);
  // The film reference from the user's film database.
  Error update_film_profile(const std::string& id, const platform::User& user);
  // The print-media reference from the print list; never fails.
  Error update_print_profile(const std::string& id, const platform::User& user);
  // The camera reference from the user's camera database while the camera input space is
  // selected; otherwise the input space is re-expanded from the list, when one is given.
  Error update_camera_profile(const std::string& id, const platform::User& user,
                              const std::shared_ptr<processor::StreamInput>& list);
  // Removes the storage and cache folders from the three references.
  void clear_caches();

  bool enabled = true;  // the instance's master switch
  states::Input input;
  states::FilmProfile film;
  states::FilmCompression film_compression;
  states::Expand expand;
  states::Print print_options;
  states::Grain grain_options;
  states::Halation halation_options;
  states::Bloom bloom_options;
  states::Vignette vignette_options;
  states::FilmDamage film_damage;
  states::FilmUndula film_undula;
  states::GateWeave gate_weave;
  Blur blur_options;
  ColorChecker cc_options;
  states::Output output;
  states::Export export_options;

protected:
  // Takes over a state read from a document into a copy of this one: assignment, except that the
  // profile references keep the `id_hash` values as read.
  void assign_as_read(const State& read);
};

namespace states {
// Replaces the whole input space by the list's entry with the same id, or by the list's default
// space when no entry has that id.
void expand_input_space(Input& input, const processor::StreamInput& list);
}  // namespace states

}  // namespace morvalen
