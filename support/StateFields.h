/*
 * Walks a render state leaf by leaf, giving each leaf a dotted path, and turns that walk into a
 * sorted map from path to text. for_each_field handles the top-level groups itself and passes
 * nested records to the fields overloads. Each overload extends the path prefix and either visits
 * a leaf or recurses into another overload. Overloads are chosen through the RecordOf concept, so
 * one template serves both const and mutable records. leaf_text renders a single leaf, and
 * field_map joins the walk and the rendering into one snapshot of a state that can be compared.
 */
#pragma once

// Every leaf of a render state, by path: the one place where the tests enumerate the members of
// State. `for_each_field(state, visit)` calls visit(path, leaf) for each bool, integer,
// enumeration, float, string and pointer inside the state (matrix elements one by one, sliders
// with their ranges, each damage entry), on a const or a mutable state.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <type_traits>

#include "state/State.h"

namespace morvalen::test {

// Matches T to Record once const is removed, so each fields overload accepts both the const walk
// from field_map and a mutable walk. References and volatile are not stripped, so T must be the
// plain record type deduced from `T& r`.
template <class T, class Record>
concept RecordOf = std::is_same_v<std::remove_const_t<T>, Record>;

using Path = const std::string&;

// A slider with a range gives five leaves, each path built as a fresh string from the prefix. For
// example, p = "film.opacity" yields "film.opacity.value" through "film.opacity.range.high".
// stored() in StoredFields treats the two range leaves as not stored.
template <RecordOf<states::Limits> T, class V>
void fields(Path p, T& r, V& v) {
  v(p + ".value", r.value);
  v(p + ".min", r.min);
  v(p + ".max", r.max);
  v(p + ".range.low", r.range.low);
  v(p + ".range.high", r.range.high);
}

// Segment and Cut share one overload because both have exactly these three leaves. A requires
// clause with a disjunction is needed because a type-constraint in the template head names only
// one record.
template <class T, class V>
requires RecordOf<T, states::Segment> || RecordOf<T, states::Cut>
void fields(Path p, T& r, V& v) {
  v(p + ".value", r.value);
  v(p + ".min", r.min);
  v(p + ".max", r.max);
}

// Threshold's value leaf is upper_value, so its path ends in ".upper_value" rather than ".value".
template <RecordOf<states::Threshold> T, class V>
void fields(Path p, T& r, V& v) {
  v(p + ".upper_value", r.upper_value);
  v(p + ".min", r.min);
  v(p + ".max", r.max);
}

// Visits the sixteen elements, indexed flat from 0 to 15, as p[0] through p[15]. In the sorted
// FieldMap, "p[10]" comes before "p[2]"; lookups by key are unaffected by that order.
template <RecordOf<math::float4x4> T, class V>
void fields(Path p, T& r, V& v) {
  for (int i = 0; i < 16; ++i) v(p + "[" + std::to_string(i) + "]", r[i]);
}

// data is passed to the visitor as a single leaf, so its type must be one that leaf_text accepts.
// If it is a pointer, two states match on it only when they hold the same address, whatever it
// points to.
template <RecordOf<LutParams> T, class V>
void fields(Path p, T& r, V& v) {
  v(p + ".enabled", r.enabled);
  v(p + ".size", r.size);
  v(p + ".channels", r.channels);
  v(p + ".data", r.data);
}

// Flattens the color space record. Both transform matrices recurse into the float4x4 overload
// (sixteen leaves each), the gamma and log parameter blocks are listed leaf by leaf under shared
// prefixes, and the forward and inverse tables go through the LutParams overload.
template <RecordOf<_MVLN_StreamSpace_> T, class V>
void fields(Path p, T& r, V& v) {
  v(p + ".type", r.type);
  v(p + ".expandable", r.expandable);
  auto& f = r.transform_func;
  v(p + ".transform_func.is_identity", f.is_identity);
  fields(p + ".transform_func.cs_forward_matrix", f.cs_forward_matrix, v);
  fields(p + ".transform_func.cs_inverse_matrix", f.cs_inverse_matrix, v);
  // The prefixes g and l are built once and reused for every parameter. A member added to the
  // gamma or log block has to be listed here by hand, or no test will ever see it.
  const std::string g = p + ".transform_func.cs_params.gamma";
  auto& gamma = f.cs_params.gamma;
  v(g + ".enabled", gamma.enabled);
  v(g + ".base", gamma.base);
  v(g + ".lin_side_break", gamma.lin_side_break);
  v(g + ".lin_side_coeff", gamma.lin_side_coeff);
  v(g + ".lin_side_offset", gamma.lin_side_offset);
  v(g + ".lin_side_slope", gamma.lin_side_slope);
  v(g + ".gamma_side_break", gamma.gamma_side_break);
  const std::string l = p + ".transform_func.cs_params.log";
  auto& log = f.cs_params.log;
  v(l + ".enabled", log.enabled);
  v(l + ".base", log.base);
  v(l + ".log_side_slope", log.log_side_slope);
  v(l + ".log_side_offset", log.log_side_offset);
  v(l + ".lin_side_slope", log.lin_side_slope);
  v(l + ".lin_side_offset", log.lin_side_offset);
  v(l + ".lin_side_break", log.lin_side_break);
  v(l + ".log_side_break", log.log_side_break);
  v(l + ".linear_slope", log.linear_slope);
  v(l + ".linear_offset", log.linear_offset);
  v(l + ".log2_base", log.log2_base);
  v(p + ".transform_lut.is_identity", r.transform_lut.is_identity);
  fields(p + ".transform_lut.forward", r.transform_lut.forward, v);
  fields(p + ".transform_lut.inverse", r.transform_lut.inverse, v);
  v(p + ".id", r.id);
  v(p + ".name", r.name);
}

// Every member here is a plain leaf. String members come out quoted from leaf_text, so an empty
// path and a missing one are still told apart by their quotes.
template <RecordOf<states::CLutFile> T, class V>
void fields(Path p, T& r, V& v) {
  v(p + ".id", r.id);
  v(p + ".is_exist", r.is_exist);
  v(p + ".normalize", r.normalize);
  v(p + ".id_hash", r.id_hash);
  v(p + ".local_path", r.local_path);
  v(p + ".cache_dir_path", r.cache_dir_path);
  v(p + ".storage_dir_path", r.storage_dir_path);
}

// Nested members recurse through overload resolution. If a member's type matches no overload, the
// call does not compile, so a changed member type shows up at build time.
template <RecordOf<states::FilmProfile> T, class V>
void fields(Path p, T& r, V& v) {
  v(p + ".include", r.include);
  v(p + ".enabled", r.enabled);
  v(p + ".compensate_paper", r.compensate_paper);
  v(p + ".iso_index", r.iso_index);
  fields(p + ".opacity", r.opacity, v);
  v(p + ".compression_enabled", r.compression_enabled);
  fields(p + ".compression_impact", r.compression_impact, v);
  fields(p + ".profile", r.profile, v);
}

template <RecordOf<states::TimeCurve> T, class V>
void fields(Path p, T& r, V& v) {
  fields(p + ".impact", r.impact, v);
}

template <RecordOf<states::MaskView> T, class V>
void fields(Path p, T& r, V& v) {
  v(p + ".mode", r.mode);
  v(p + ".level", r.level);
}

// Used once per entry of film_damage.damage_types, with the entry's index already part of p.
// stored() treats intensity, canvas_size and the four *_enabled flags of these entries as not
// stored.
template <RecordOf<states::FilmDamage::DamageType> T, class V>
void fields(Path p, T& r, V& v) {
  v(p + ".enabled", r.enabled);
  v(p + ".name", r.name);
  v(p + ".id", r.id);
  v(p + ".intensity", r.intensity);
  v(p + ".canvas_size", r.canvas_size);
  v(p + ".scale_y_enabled", r.scale_y_enabled);
  v(p + ".scale_x_enabled", r.scale_x_enabled);
  v(p + ".warp_enabled", r.warp_enabled);
  v(p + ".rotation_enabled", r.rotation_enabled);
  fields(p + ".amount", r.amount, v);
  fields(p + ".negative_balance", r.negative_balance, v);
  fields(p + ".size_balance", r.size_balance, v);
  fields(p + ".opacity", r.opacity, v);
  fields(p + ".scale", r.scale, v);
  fields(p + ".chromaticity", r.chromaticity, v);
}

// camera.exposure has compensation and delim leaves that fit none of the slider overloads, so it
// is visited leaf by leaf, just as the include and enabled flags of each sub-record are.
template <RecordOf<states::Input> T, class V>
void fields(Path p, T& r, V& v) {
  v(p + ".include", r.include);
  v(p + ".enabled", r.enabled);
  v(p + ".precision_half", r.precision_half);
  v(p + ".space_active", r.space_active);
  fields(p + ".space", r.space, v);
  auto& camera = r.camera;
  v(p + ".camera.include", camera.include);
  v(p + ".camera.enabled", camera.enabled);
  fields(p + ".camera.profile", camera.profile, v);
  v(p + ".camera.exposure.enabled", camera.exposure.enabled);
  v(p + ".camera.exposure.compensation", camera.exposure.compensation);
  v(p + ".camera.exposure.min", camera.exposure.min);
  v(p + ".camera.exposure.max", camera.exposure.max);
  v(p + ".camera.exposure.delim", camera.exposure.delim);
  fields(p + ".wb.temperature", r.wb.temperature, v);
  fields(p + ".wb.tint", r.wb.tint, v);
  v(p + ".ca_reduction.include", r.ca_reduction.include);
  v(p + ".ca_reduction.enabled", r.ca_reduction.enabled);
  v(p + ".ca_reduction.basic_size", r.ca_reduction.basic_size);
  fields(p + ".ca_reduction.amount", r.ca_reduction.amount, v);
  fields(p + ".ca_reduction.details", r.ca_reduction.details, v);
  auto& d = r.developer;
  v(p + ".developer.include", d.include);
  v(p + ".developer.enabled", d.enabled);
  fields(p + ".developer.contrast", d.contrast, v);
  fields(p + ".developer.midtone_point", d.midtone_point, v);
  fields(p + ".developer.color_contrast", d.color_contrast, v);
  fields(p + ".developer.color_boost", d.color_boost, v);
}

// S must be State or const State. v is taken by forwarding reference but passed on as an lvalue,
// so a visitor with state, such as field_map's lambda writing into its map, sees every leaf
// through one object. Top-level paths have no leading dot; every nested path is prefix + "." +
// member.
template <class S, class V>
requires std::is_same_v<std::remove_const_t<S>, State>
void for_each_field(S& s, V&& v) {
  v("enabled", s.enabled);
  fields("input", s.input, v);
  fields("film", s.film, v);

  auto& fc = s.film_compression;
  v("film_compression.include", fc.include);
  v("film_compression.enabled", fc.enabled);
  fields("film_compression.impact", fc.impact, v);
  fields("film_compression.white_point", fc.white_point, v);
  fields("film_compression.range", fc.range, v);
  fields("film_compression.color_density", fc.color_density, v);

  auto& e = s.expand;
  v("expand.include", e.include);
  v("expand.enabled", e.enabled);
  v("expand.auto_enabled", e.auto_enabled);
  fields("expand.blacks", e.blacks, v);
  fields("expand.whites", e.whites, v);
  v("expand.value.mode", e.value.mode);
  v("expand.value.impact", e.value.impact);
  v("expand.clipping.low", e.clipping.low);
  v("expand.clipping.high", e.clipping.high);

  auto& pr = s.print_options;
  v("print_options.include", pr.include);
  v("print_options.enabled", pr.enabled);
  v("print_options.cineon_print_space", pr.cineon_print_space);
  fields("print_options.print_media", pr.print_media, v);
  v("print_options.print_density", pr.print_density);
  v("print_options.exposure", pr.exposure);
  fields("print_options.tonal_contrast", pr.tonal_contrast, v);
  fields("print_options.color_density", pr.color_density, v);
  fields("print_options.saturation", pr.saturation, v);
  v("print_options.print_film_emulation", pr.print_film_emulation);
  v("print_options.print_model", pr.print_model);
  auto& ch = pr.color_head;
  v("print_options.color_head.include", ch.include);
  v("print_options.color_head.enabled", ch.enabled);
  fields("print_options.color_head.yellow", ch.yellow, v);
  fields("print_options.color_head.magenta", ch.magenta, v);
  fields("print_options.color_head.cyan", ch.cyan, v);
  fields("print_options.color_head.preserve_exposure", ch.preserve_exposure, v);
  v("print_options.color_head.blending.mode", ch.blending.mode);
  fields("print_options.color_head.blending.opacity", ch.blending.opacity, v);
  v("print_options.color_head.preserve_density", ch.preserve_density);
  v("print_options.color_head.colors_gang", ch.colors_gang);
  v("print_options.toning.enabled", pr.toning.enabled);
  fields("print_options.toning.shadows", pr.toning.shadows, v);
  fields("print_options.toning.midtones", pr.toning.midtones, v);
  fields("print_options.toning.highlights", pr.toning.highlights, v);

  auto& g = s.grain_options;
  v("grain_options.include", g.include);
  v("grain_options.enabled", g.enabled);
  v("grain_options.canvas_size.width", g.canvas_size.width);
  v("grain_options.canvas_size.height", g.canvas_size.height);
  fields("grain_options.scale", g.scale, v);
  fields("grain_options.amount", g.amount, v);
  fields("grain_options.shadows", g.shadows, v);
  fields("grain_options.midtones", g.midtones, v);
  fields("grain_options.highlights", g.highlights, v);
  fields("grain_options.color", g.color, v);
  fields("grain_options.resolution_factor", g.resolution_factor, v);
  v("grain_options.cluster_size", g.cluster_size);
  v("grain_options.rotation", g.rotation);
  v("grain_options.is_colored", g.is_colored);
  v("grain_options.is_clustered", g.is_clustered);
  v("grain_options.resolution_type", g.resolution_type);
  v("grain_options.type", g.type);

  auto& h = s.halation_options;
  v("halation_options.include", h.include);
  v("halation_options.enabled", h.enabled);
  v("halation_options.basic_size", h.basic_size);
  fields("halation_options.mask_view", h.mask_view, v);
  fields("halation_options.exposure.threshold", h.exposure.threshold, v);
  fields("halation_options.exposure.low", h.exposure.low, v);
  fields("halation_options.exposure.high", h.exposure.high, v);
  fields("halation_options.local_diffusion", h.local_diffusion, v);
  fields("halation_options.hue", h.hue, v);
  fields("halation_options.power", h.power, v);
  fields("halation_options.smoothness", h.smoothness, v);
  fields("halation_options.blue_compensation", h.blue_compensation, v);
  fields("halation_options.global_diffusion", h.global_diffusion, v);
  fields("halation_options.opacity", h.opacity, v);

  auto& b = s.bloom_options;
  v("bloom_options.include", b.include);
  v("bloom_options.enabled", b.enabled);
  v("bloom_options.basic_size", b.basic_size);
  fields("bloom_options.mask_view", b.mask_view, v);
  fields("bloom_options.lights_mask_level", b.lights_mask_level, v);
  v("bloom_options.edges_mask.edge_radius", b.edges_mask.edge_radius);
  v("bloom_options.edges_mask.edge_width", b.edges_mask.edge_width);
  v("bloom_options.edges_mask.edge_strength", b.edges_mask.edge_strength);
  fields("bloom_options.edges_mask.details_radius", b.edges_mask.details_radius, v);
  fields("bloom_options.bloom.thresholds", b.bloom.thresholds, v);
  fields("bloom_options.bloom.diffusion_amount", b.bloom.diffusion_amount, v);
  fields("bloom_options.bloom.brightness_amplify", b.bloom.brightness_amplify, v);
  v("bloom_options.bloom.inverse_mask.edge_radius", b.bloom.inverse_mask.edge_radius);
  fields("bloom_options.falloff", b.falloff, v);
  fields("bloom_options.saturation", b.saturation, v);
  fields("bloom_options.impact", b.impact, v);

  auto& vg = s.vignette_options;
  v("vignette_options.include", vg.include);
  v("vignette_options.enabled", vg.enabled);
  fields("vignette_options.mask_view", vg.mask_view, v);
  fields("vignette_options.gradient.size", vg.gradient.size, v);
  fields("vignette_options.gradient.feather", vg.gradient.feather, v);
  fields("vignette_options.exposure", vg.exposure, v);
  v("vignette_options.position.coord.x", vg.position.coord.x);
  v("vignette_options.position.coord.y", vg.position.coord.y);
  v("vignette_options.position.in_progress", vg.position.in_progress);
  fields("vignette_options.ratio", vg.ratio, v);
  fields("vignette_options.opacity", vg.opacity, v);

  auto& fd = s.film_damage;
  v("film_damage.include", fd.include);
  v("film_damage.enabled", fd.enabled);
  v("film_damage.period", fd.period);
  v("film_damage.length", fd.length);
  v("film_damage.period_jitter", fd.period_jitter);
  fields("film_damage.opacity", fd.opacity, v);
  fields("film_damage.chromaticity", fd.chromaticity, v);
  fields("film_damage.total_amount", fd.total_amount, v);
  // One group of damage-entry paths per vector element, so the set of keys depends on the state.
  // With three entries, the keys run from film_damage.damage_types[0].enabled to
  // film_damage.damage_types[2].chromaticity.impact... and a state with two entries simply lacks
  // the [2] keys. expected_after_read covers such keys with default entries.
  for (std::size_t i = 0; i < fd.damage_types.size(); ++i) {
    fields("film_damage.damage_types[" + std::to_string(i) + "]", fd.damage_types[i], v);
  }

  auto& fu = s.film_undula;
  v("film_undula.include", fu.include);
  v("film_undula.enabled", fu.enabled);
  v("film_undula.period", fu.period);
  v("film_undula.length", fu.length);
  fields("film_undula.exposure", fu.exposure, v);
  fields("film_undula.contrast", fu.contrast, v);
  fields("film_undula.color", fu.color, v);
  fields("film_undula.impact", fu.impact, v);

  auto& gw = s.gate_weave;
  v("gate_weave.include", gw.include);
  v("gate_weave.enabled", gw.enabled);
  v("gate_weave.auto_zoom", gw.auto_zoom);
  v("gate_weave.period", gw.period);
  v("gate_weave.length", gw.length);
  v("gate_weave.scale", gw.scale);
  v("gate_weave.translate_x", gw.translate_x);
  v("gate_weave.translate_y", gw.translate_y);
  v("gate_weave.angle", gw.angle);
  fields("gate_weave.translate_curve_x", gw.translate_curve_x, v);
  fields("gate_weave.translate_curve_y", gw.translate_curve_y, v);
  fields("gate_weave.rotate", gw.rotate, v);
  fields("gate_weave.impact", gw.impact, v);

  auto& bl = s.blur_options;
  v("blur_options.include", bl.include);
  v("blur_options.enabled", bl.enabled);
  v("blur_options.legacy", bl.legacy);
  v("blur_options.gang", bl.gang);
  fields("blur_options.r_radius", bl.r_radius, v);
  fields("blur_options.g_radius", bl.g_radius, v);
  fields("blur_options.b_radius", bl.b_radius, v);

  v("cc_options.include", s.cc_options.include);
  v("cc_options.enabled", s.cc_options.enabled);
  v("cc_options.cc_index", s.cc_options.cc_index);

  // output has no enabled flag of its own. Its visible switches are include, space_active and the
  // flags of its false_colors and clipping_colors sub-records.
  auto& o = s.output;
  v("output.include", o.include);
  v("output.space_active", o.space_active);
  v("output.false_colors.include", o.false_colors.include);
  v("output.false_colors.enabled", o.false_colors.enabled);
  v("output.false_colors.scale_enabled", o.false_colors.scale_enabled);
  v("output.clipping_colors.include", o.clipping_colors.include);
  v("output.clipping_colors.enabled", o.clipping_colors.enabled);
  v("output.clipping_colors.low", o.clipping_colors.low);
  v("output.clipping_colors.high", o.clipping_colors.high);
  fields("output.opacity", o.opacity, v);

  // export_options has no include or enabled pair. Its enabled sub-record holds one flag per
  // effect, and each flag is its own leaf.
  auto& x = s.export_options;
  v("export_options.options.resolution", x.options.resolution);
  v("export_options.enabled.grain", x.enabled.grain);
  v("export_options.enabled.bloom", x.enabled.bloom);
  v("export_options.enabled.halation", x.enabled.halation);
  v("export_options.enabled.vignette", x.enabled.vignette);
  v("export_options.enabled.film_damage", x.enabled.film_damage);
  v("export_options.enabled.auto_expand", x.enabled.auto_expand);
  v("export_options.enabled.film_undula", x.enabled.film_undula);
  v("export_options.enabled.gate_weave", x.enabled.gate_weave);
  v("export_options.enabled.camera_profile", x.enabled.camera_profile);
  v("export_options.enabled.film_compression", x.enabled.film_compression);
  v("export_options.enabled.developer", x.enabled.developer);
}

// A leaf as text: "true"/"false", integers in decimal, floats with 9 significant digits (enough
// to tell any two floats apart; every not-a-number is "nan"), strings quoted, pointers by address.
template <class T>
std::string leaf_text(const T& leaf) {
  using L = std::remove_cvref_t<T>;
  // Sixty-four bytes hold any "%.9g" float and any "%p" address with room to spare. snprintf
  // truncates rather than overflowing if the output were ever longer.
  char buffer[64];
  // bool must be tested before the integral branch, because bool is integral and std::to_string
  // would print it as "1" or "0".
  if constexpr (std::is_same_v<L, bool>) {
    return leaf ? "true" : "false";
  } else if constexpr (std::is_same_v<L, float>) {
    // Every NaN maps to the same text, so two NaNs with different signs or payloads compare equal.
    // A NaN leaf also matches itself, which == on floats would never allow.
    if (std::isnan(leaf)) return "nan";
    // The float is widened to double and printed with nine significant digits, which is enough to
    // round-trip any float. For example, 0.1f prints as "0.100000001"; infinities print as "inf"
    // or "-inf".
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(leaf));
    return buffer;
  } else if constexpr (std::is_enum_v<L>) {
    // std::to_string has no enum overload, so the value goes through its underlying integer; an
    // enumerator whose value is 2 prints "2".
    return std::to_string(static_cast<std::underlying_type_t<L>>(leaf));
  } else if constexpr (std::is_integral_v<L>) {
    // Narrow types such as std::uint8_t are promoted by std::to_string and print as numbers, not
    // characters.
    return std::to_string(leaf);
  } else if constexpr (std::is_same_v<L, std::string>) {
    return "\"" + leaf + "\"";
  } else {
    static_assert(std::is_pointer_v<L>);
    // Pointers render by address, so a pointer leaf matches only when both states point at the
    // same object. The exact "%p" text depends on the implementation.
    std::snprintf(buffer, sizeof buffer, "%p", static_cast<const void*>(leaf));
    return buffer;
  }
}

using FieldMap = std::map<std::string, std::string>;

// FieldMap is a std::map, so keys come out sorted and each path appears once. If two visits ever
// produced the same path, the later text would replace the earlier one without notice.
inline FieldMap field_map(const State& state) {
  FieldMap map;
  // state is const, so leaf is deduced as a const reference to each member; leaf_text strips const
  // and reference before choosing its branch.
  for_each_field(state, [&map](const std::string& path, const auto& leaf) { map[path] = leaf_text(leaf); });
  return map;
}

}  // namespace morvalen::test
