#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/Sliders.h"

namespace morvalen::states {

// The film-damage settings of a render state: whether the stage is built and runs, the time
// curves that vary each damage kind's intensity, three global sliders and the damage kinds.
//
// The damage list is guarded by a recursive mutex of the record's own; the mutex is never
// copied, so every copy of a record has its own. The scalar members are not guarded.
class FilmDamage {
public:
  // One damage kind (dust, hairs, scratches): a family of patch images and how they are drawn.
  // A value record; two entries are the same kind when their ids are equal.
  struct DamageType {
    bool enabled = true;
    std::string name;                            // display name
    std::string id;                              // the kind's key; its string hash is the id of its patch bundle
    float intensity = 1.0f;                      // per-frame intensity in [0, 1]; patches drawn = amount × intensity
    std::uint64_t canvas_size = 3840;            // frame size in pixels at which patches have their own scale
    bool scale_y_enabled = true;                 // random y scale of each patch
    bool scale_x_enabled = true;                 // random x scale of each patch
    bool warp_enabled = true;                    // random perspective warp of each patch
    bool rotation_enabled = true;                // random rotation of each patch
    Limits amount{4, 0, 128, {0, 128}};          // patches per frame (raw value)
    Limits negative_balance{0, 0, 100, {0, 1}};  // share of patches drawn as negatives
    Limits size_balance{50, 0, 100, {0, 1}};     // reach from the smallest patch size upwards
    Limits opacity{100, 0, 100, {0, 1}};
    Limits scale{50, 0, 100, {0, 2}};
    Limits chromaticity{100, 0, 100, {0, 1}};

    // JSON form of the render state; defined with the state's serializers.
    template <class Archive>
    void serialize(Archive& archive, std::uint32_t version);
  };

  // The default record, listing the built-in damage kinds: dust, hairs, scratches.
  FilmDamage();
  // Copies the settings and the damage list of `other` under its lock; the new record has a
  // mutex of its own.
  FilmDamage(const FilmDamage& other);
  // Copies the settings and the damage list of `other`, holding both records' locks. The two
  // locks are taken together, so two records assigned to each other from two threads at once
  // cannot deadlock. Assigning a record to itself changes nothing.
  FilmDamage& operator=(const FilmDamage& other);
  ~FilmDamage() = default;

  // The damage list. The lock is released when this returns: the caller reads the list while
  // no other thread changes this record.
  const std::vector<DamageType>& get_damage_types() const;
  // Overwrites the first entry with the same id, or appends a copy when there is none. Entries
  // are never reordered or removed.
  void set_damage_type(const DamageType& type);
  // The number of entries; takes no lock.
  std::size_t get_damage_type_count() const { return damage_types.size(); }

  // JSON form of the render state; defined with the state's serializers. The list is walked
  // and resized directly, without the lock.
  template <class Archive>
  void save(Archive& archive, std::uint32_t version) const;
  template <class Archive>
  void load(Archive& archive, std::uint32_t version);

  bool include = true;                            // whether the pipeline builds the stage; not stored
  bool enabled = false;                           // whether the built stage draws patches
  std::int32_t period = 1;                        // period of the intensity time curves; below 2 every intensity is 1
  std::int32_t length = 120;                      // length of the intensity time curves
  bool period_jitter = true;                      // whether the curves' periods jitter
  Limits opacity{100, 0, 100, {0, 1}};            // global factor on every kind's opacity
  Limits chromaticity{100, 0, 100, {0, 1}};       // global factor on every kind's chromaticity
  Limits total_amount{0, -50, 50, {0.5f, 1.5f}};  // global factor on every kind's amount
  std::vector<DamageType> damage_types;
  mutable std::recursive_mutex mutex;

private:
  struct NoDamageTypes {};
  explicit FilmDamage(NoDamageTypes) {}
};

}  // namespace morvalen::states
