#pragma once

#include <cstdint>

#include "common/Sliders.h"
#include "damage/FilmDamage.h"
#include "state/StateRecords.h"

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
};

}  // namespace morvalen
