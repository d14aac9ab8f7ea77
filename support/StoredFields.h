#pragma once

// What reading a render-state document leaves in its target: the leaves that the document
// stores come from the document, the others keep the target's values.
#include <algorithm>
#include <string>
#include <vector>

#include "support/RandomState.h"
#include "support/StateFields.h"

namespace morvalen::test {

// Whether the document stores a leaf at all (at the current class versions).
inline bool stored(const std::string& path) {
  if (path.ends_with(".include") || path.ends_with(".range.low") || path.ends_with(".range.high")) return false;
  for (const char* prefix :
       {"film.opacity.", "print_options.print_media.opacity.", "blur_options.", "cc_options.",
        "input.space.transform_func.cs_", "input.space.transform_lut.forward", "input.space.transform_lut.inverse"}) {
    if (path.starts_with(prefix)) return false;
  }
  for (const char* leaf :
       {"output.clipping_colors.low", "output.clipping_colors.high", "grain_options.scale.min",
        "grain_options.scale.max", "grain_options.resolution_factor.min", "grain_options.resolution_factor.max"}) {
    if (path == leaf) return false;
  }
  if (path.starts_with("film_damage.damage_types[")) {
    for (const char* further :
         {".intensity", ".canvas_size", ".scale_y_enabled", ".scale_x_enabled", ".warp_enabled", ".rotation_enabled"}) {
      if (path.ends_with(further)) return false;
    }
  }
  return true;
}

inline bool under(const std::string& path, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& p) { return path == p || path.starts_with(p + "."); });
}

// What reading a document written from `source` into `target` yields: stored leaves from the
// source, unless listed in `unread`; the others keep the target's value, except that the grain
// record is reset to its defaults first and that damage entries appended by the read are
// default entries.
inline FieldMap expected_after_read(const State& source, const State& target,
                                    const std::vector<std::string>& unread = {}) {
  const FieldMap from = field_map(source);
  const FieldMap kept = field_map(target);
  const FieldMap defaults = field_map(State{});
  State appended;
  appended.film_damage.damage_types.assign(source.film_damage.damage_types.size(), {});
  const FieldMap fresh_entries = field_map(appended);

  FieldMap expected;
  for (const auto& [path, value] : from) {
    if (stored(path) && !under(path, unread)) {
      expected[path] = value;
    } else if (path.starts_with("grain_options.")) {
      expected[path] = defaults.at(path);
    } else if (kept.contains(path)) {
      expected[path] = kept.at(path);
    } else {
      expected[path] = fresh_entries.at(path);
    }
  }
  return expected;
}

// A state whose every leaf differs from `source`, as the target of a read.
inline State perturbed(const State& source) {
  State target = source;
  test::RandomState::perturb(target);
  return target;
}

}  // namespace morvalen::test
