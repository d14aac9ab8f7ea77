/*
 * Builds a flat table, from dotted path to text, of every leaf a default-constructed State should
 * hold, then compares it with test::field_map of a real State. DefaultTable's chained builders
 * expand composite settings into their leaves: sliders, bounds, profiles, colour spaces and damage
 * types. Each value is formatted with leaf_text, the same formatting the collected fields use. The
 * tests check the full state, that two builds match, that a standalone states::Input matches the
 * "input." subset, and that every .min differs from its .max.
 */
#include <gtest/gtest.h>

#include <string>

#include "state/State.h"
#include "support/FieldCompare.h"
#include "support/StateFields.h"

namespace morvalen {
namespace {

using test::FieldMap;
using test::leaf_text;

// The default render state, written out from the tables of defaults: every leaf of the state.
class DefaultTable {
public:
  // Every builder returns *this so calls chain; a path written twice keeps the later value,
  // because map_[path] overwrites.
  DefaultTable& flag(const std::string& path, bool value) { return put(path, value); }
  // Formats with std::to_string instead of leaf_text, giving the plain decimal text of a 64-bit
  // integer.
  DefaultTable& integer(const std::string& path, std::int64_t value) {
    map_[path] = std::to_string(value);
    return *this;
  }
  // Narrows to float before formatting, so the expected text is that of the float nearest the
  // decimal written, e.g. 0.001.
  DefaultTable& number(const std::string& path, double value) { return put(path, static_cast<float>(value)); }
  DefaultTable& text(const std::string& path, const std::string& value) { return put(path, value); }
  // Writes five leaves; for example, slider("x", 50, 0, 100, 0, 1) gives x.value 50, x.min 0,
  // x.max 100, x.range.low 0 and x.range.high 1.
  DefaultTable& slider(const std::string& path, double value, double min, double max, double low, double high) {
    number(path + ".value", value).number(path + ".min", min).number(path + ".max", max);
    return number(path + ".range.low", low).number(path + ".range.high", high);
  }
  // A Segment or a Cut: no range.
  DefaultTable& bounds(const std::string& path, double value, double min, double max) {
    return number(path + ".value", value).number(path + ".min", min).number(path + ".max", max);
  }
  DefaultTable& new_profile(const std::string& path) {
    // An empty profile: empty id and paths, is_exist false, normalize true.
    text(path + ".id", "").flag(path + ".is_exist", false).flag(path + ".normalize", true);
    // Written into the map directly as text, without going through leaf_text.
    map_[path + ".id_hash"] = "18446744073709551615";
    return text(path + ".local_path", "").text(path + ".cache_dir_path", "").text(path + ".storage_dir_path", "");
  }
  // An identity colour space: type 0, identity matrices, every gamma and log parameter zero and
  // disabled, identity LUTs, id rec_709_g22 and name Rec.709.
  DefaultTable& identity_space(const std::string& p) {
    integer(p + ".type", 0).flag(p + ".expandable", false).flag(p + ".transform_func.is_identity", true);
    for (const char* matrix : {".transform_func.cs_forward_matrix", ".transform_func.cs_inverse_matrix"}) {
      // i % 5 == 0 selects indices 0, 5, 10 and 15, the diagonal of a row-major 4x4 matrix, so
      // both matrices are identities.
      for (int i = 0; i < 16; ++i) number(p + matrix + "[" + std::to_string(i) + "]", i % 5 == 0 ? 1 : 0);
    }
    const std::string gamma = p + ".transform_func.cs_params.gamma";
    flag(gamma + ".enabled", false);
    for (const char* name :
         {"base", "lin_side_break", "lin_side_coeff", "lin_side_offset", "lin_side_slope", "gamma_side_break"}) {
      number(gamma + "." + name, 0);
    }
    const std::string log = p + ".transform_func.cs_params.log";
    flag(log + ".enabled", false);
    for (const char* name : {"base", "log_side_slope", "log_side_offset", "lin_side_slope", "lin_side_offset",
                             "lin_side_break", "log_side_break", "linear_slope", "linear_offset", "log2_base"}) {
      number(log + "." + name, 0);
    }
    flag(p + ".transform_lut.is_identity", true);
    for (const char* lut : {".transform_lut.forward", ".transform_lut.inverse"}) {
      flag(p + lut + ".enabled", false).integer(p + lut + ".size", 1).integer(p + lut + ".channels", 4);
      // The expected LUT data is whatever stream_space_transform_lut_identity() holds, so this
      // entry follows that function; size is 1 and channels is 4.
      map_[p + lut + ".data"] = leaf_text(stream_space_transform_lut_identity().data);
    }
    return text(p + ".id", "rec_709_g22").text(p + ".name", "Rec.709");
  }
  // The parameters are the values that differ among the damage types; every other leaf is the same
  // for all of them, and warp_and_rotation sets both warp_enabled and rotation_enabled.
  DefaultTable& damage_type(const std::string& p, const std::string& name, const std::string& id, double amount,
                            double size_balance, double scale, double scale_high, bool warp_and_rotation) {
    flag(p + ".enabled", true).text(p + ".name", name).text(p + ".id", id).number(p + ".intensity", 1);
    integer(p + ".canvas_size", 3840).flag(p + ".scale_y_enabled", true).flag(p + ".scale_x_enabled", true);
    flag(p + ".warp_enabled", warp_and_rotation).flag(p + ".rotation_enabled", warp_and_rotation);
    // The amount slider's range equals its min-to-max span of 0 to 128, while most other sliders
    // here map onto 0 to 1.
    slider(p + ".amount", amount, 0, 128, 0, 128).slider(p + ".negative_balance", 0, 0, 100, 0, 1);
    slider(p + ".size_balance", size_balance, 0, 100, 0, 1).slider(p + ".opacity", 100, 0, 100, 0, 1);
    // The upper end of the scale range is scale_high: 2 for dust and hairs, 1 for scratches.
    return slider(p + ".scale", scale, 0, 100, 0, scale_high).slider(p + ".chromaticity", 100, 0, 100, 0, 1);
  }

  const FieldMap& map() const { return map_; }

private:
  // Used for bool, float and string values, each formatted by leaf_text.
  template <class T>
  DefaultTable& put(const std::string& path, const T& value) {
    map_[path] = leaf_text(value);
    return *this;
  }

  FieldMap map_;
};

// Lists the default of every leaf, grouped by the state's top-level members.
FieldMap default_state_table() {
  DefaultTable t;
  t.flag("enabled", true);

  // input
  t.flag("input.include", true).flag("input.enabled", false).flag("input.precision_half", true);
  // The input space is the identity space; the output section sets space_active but lists no space
  // leaves.
  t.flag("input.space_active", true).identity_space("input.space");
  t.flag("input.camera.include", true).flag("input.camera.enabled", true).new_profile("input.camera.profile");
  t.flag("input.camera.exposure.enabled", true).number("input.camera.exposure.compensation", 0);
  t.number("input.camera.exposure.min", -3).number("input.camera.exposure.max", 3);
  t.number("input.camera.exposure.delim", 4);
  // Both white-balance sliders run from -100 to 100 and map onto a range of -0.8 to 0.8.
  t.slider("input.wb.temperature", 0, -100, 100, -0.8, 0.8).slider("input.wb.tint", 0, -100, 100, -0.8, 0.8);
  t.flag("input.ca_reduction.include", true).flag("input.ca_reduction.enabled", false);
  t.number("input.ca_reduction.basic_size", 720);
  t.slider("input.ca_reduction.amount", 50, 0, 100, 0, 1).slider("input.ca_reduction.details", 50, 0, 100, 0, 6);
  t.flag("input.developer.include", true).flag("input.developer.enabled", false);
  t.slider("input.developer.contrast", 0, -100, 100, -1, 1);
  t.slider("input.developer.midtone_point", 0, -50, 50, -0.5, 0.5);
  t.slider("input.developer.color_contrast", 100, 0, 100, 0, 1);
  t.slider("input.developer.color_boost", 0, -100, 100, -1, 1);

  // film
  t.flag("film.include", true).flag("film.enabled", true).flag("film.compensate_paper", false);
  t.number("film.iso_index", 0).slider("film.opacity", 100, 0, 100, 0, 1).flag("film.compression_enabled", true);
  t.slider("film.compression_impact", 100, 0, 100, 0, 1).new_profile("film.profile");

  // film_compression
  t.flag("film_compression.include", true).flag("film_compression.enabled", false);
  // white_point uses bounds, so it has value, min and max but no range.
  t.slider("film_compression.impact", 60, 0, 100, 0, 1).bounds("film_compression.white_point", 100, 50, 120);
  t.slider("film_compression.range", 30, 0, 100, 0, 0.9);
  t.slider("film_compression.color_density", 50, 0, 100, 0, 1);

  // expand
  t.flag("expand.include", true).flag("expand.enabled", true).flag("expand.auto_enabled", false);
  t.bounds("expand.blacks", 0, -20, 30).bounds("expand.whites", 100, 30, 120);
  t.integer("expand.value.mode", 0).number("expand.value.impact", 1);
  // Both clipping fractions pass through number and so are stored as floats.
  t.number("expand.clipping.low", 0.001).number("expand.clipping.high", 0.001);

  // print_options
  const std::string pr = "print_options.";
  t.flag(pr + "include", true).flag(pr + "enabled", true).flag(pr + "cineon_print_space", false);
  t.number(pr + "print_density", 4).number(pr + "exposure", 0);
  t.slider(pr + "tonal_contrast", 0, -50, 50, -0.5, 0.5).slider(pr + "color_density", 0, -100, 100, -1, 1);
  t.slider(pr + "saturation", 100, 0, 100, 0, 1).flag(pr + "print_film_emulation", false);
  t.integer(pr + "print_model", 200);
  t.flag(pr + "print_media.include", true).flag(pr + "print_media.enabled", true);
  t.flag(pr + "print_media.compensate_paper", false).number(pr + "print_media.iso_index", 0);
  t.slider(pr + "print_media.opacity", 100, 0, 100, 0, 1).flag(pr + "print_media.compression_enabled", false);
  t.slider(pr + "print_media.compression_impact", 100, 0, 100, 0, 1).new_profile(pr + "print_media.profile");
  t.flag(pr + "color_head.include", true).flag(pr + "color_head.enabled", false);
  t.slider(pr + "color_head.yellow", 0, -50, 50, -1, 1).slider(pr + "color_head.magenta", 0, -50, 50, -1, 1);
  t.slider(pr + "color_head.cyan", 0, -50, 50, -1, 1);
  t.slider(pr + "color_head.preserve_exposure", 100, 0, 100, 0, 1);
  t.flag(pr + "color_head.preserve_density", false).flag(pr + "color_head.colors_gang", false);
  t.integer(pr + "color_head.blending.mode", 0).slider(pr + "color_head.blending.opacity", 100, 0, 100, 0, 1);
  t.flag(pr + "toning.enabled", false).slider(pr + "toning.shadows", 0, -100, 100, -0.8, 0.8);
  t.slider(pr + "toning.midtones", 0, -100, 100, -0.65, 0.65);
  t.slider(pr + "toning.highlights", 0, -100, 100, -0.8, 0.8);

  // grain_options
  const std::string g = "grain_options.";
  t.flag(g + "include", true).flag(g + "enabled", true).slider(g + "scale", 1, 1, 48, 1, 2.5);
  t.bounds(g + "amount", 20, 0, 100).bounds(g + "shadows", 50, 0, 100).bounds(g + "midtones", 75, 0, 100);
  t.bounds(g + "highlights", 50, 0, 100).bounds(g + "color", 50, 0, 100);
  t.slider(g + "resolution_factor", 50, 100, 0, 0.1, 16).number(g + "cluster_size", 1.6).number(g + "rotation", 1);
  t.flag(g + "is_colored", true).flag(g + "is_clustered", true).integer(g + "resolution_type", 0);
  t.integer(g + "type", 0).number(g + "canvas_size.width", 5200).number(g + "canvas_size.height", 3100);

  // halation_options
  const std::string h = "halation_options.";
  t.flag(h + "include", true).flag(h + "enabled", false).number(h + "basic_size", 1080);
  t.slider(h + "local_diffusion", 15, 0, 100, 0, 16).slider(h + "hue", 50, 0, 100, 0, 1);
  // The range of power starts at -0.5, so it extends below zero.
  t.slider(h + "power", 40, 0, 100, -0.5, 2).slider(h + "smoothness", 0, 0, 100, 0, 1);
  t.slider(h + "blue_compensation", 0, 0, 100, 0, 1).slider(h + "global_diffusion", 15, 0, 100, 0, 1.5);
  t.slider(h + "opacity", 80, 0, 100, 0, 1).flag(h + "mask_view.mode", false).number(h + "mask_view.level", 1);
  t.slider(h + "exposure.threshold", 80, 0, 100, 0, 1).slider(h + "exposure.low", 0, 0, 100, 0, 0.95);
  t.slider(h + "exposure.high", 80, 0, 100, 0.05, 1);

  // bloom_options
  const std::string b = "bloom_options.";
  t.flag(b + "include", true).flag(b + "enabled", false).number(b + "basic_size", 1080);
  t.slider(b + "lights_mask_level", 100, 0, 100, 0, 1).slider(b + "falloff", 30, 0, 100, 0, 1);
  t.slider(b + "saturation", 100, 0, 100, 0, 1).slider(b + "impact", 60, 0, 100, 0, 1);
  t.flag(b + "mask_view.mode", false).number(b + "mask_view.level", 1);
  t.number(b + "edges_mask.edge_radius", 5).number(b + "edges_mask.edge_width", 4);
  t.number(b + "edges_mask.edge_strength", 2).slider(b + "edges_mask.details_radius", 50, 0, 100, 0, 1);
  t.number(b + "bloom.thresholds.upper_value", 80).number(b + "bloom.thresholds.min", 0);
  t.number(b + "bloom.thresholds.max", 100).slider(b + "bloom.diffusion_amount", 70, 0, 100, 0, 1);
  t.slider(b + "bloom.brightness_amplify", 50, 0, 100, 0, 1.1).number(b + "bloom.inverse_mask.edge_radius", 32);

  // vignette_options
  const std::string v = "vignette_options.";
  // Exposure defaults to -0.25 within min -2 and max 2, while its range is 0 to 1.
  t.flag(v + "include", true).flag(v + "enabled", false).slider(v + "exposure", -0.25, -2, 2, 0, 1);
  t.slider(v + "ratio", 0, -100, 100, 0, 1).slider(v + "opacity", 100, 0, 100, 0, 1);
  t.flag(v + "mask_view.mode", false).number(v + "mask_view.level", 1);
  t.slider(v + "gradient.size", 50, 0, 100, 0, 1).slider(v + "gradient.feather", 100, 0, 100, 0, 1);
  t.flag(v + "position.in_progress", false).number(v + "position.coord.x", 0).number(v + "position.coord.y", 0);

  // film_damage
  const std::string d = "film_damage.";
  t.flag(d + "include", true).flag(d + "enabled", false).integer(d + "period", 1).integer(d + "length", 120);
  t.flag(d + "period_jitter", true).slider(d + "opacity", 100, 0, 100, 0, 1);
  // total_amount runs from -50 to 50 and maps onto 0.5 to 1.5.
  t.slider(d + "chromaticity", 100, 0, 100, 0, 1).slider(d + "total_amount", 0, -50, 50, 0.5, 1.5);
  // Indices 0 to 2, so the default list holds exactly three damage types.
  t.damage_type(d + "damage_types[0]", "Dust", "dust", 4, 50, 50, 2, true);
  t.damage_type(d + "damage_types[1]", "Hairs", "hairs", 4, 50, 50, 2, true);
  t.damage_type(d + "damage_types[2]", "Scratches", "scratches", 2, 25, 20, 1, false);

  // film_undula
  const std::string u = "film_undula.";
  // film_undula and gate_weave default to include false, unlike the stages above them.
  t.flag(u + "include", false).flag(u + "enabled", false).integer(u + "period", 3).integer(u + "length", 24);
  t.slider(u + "impact", 100, 0, 100, 0, 1).slider(u + "exposure.impact", 10, 0, 100, 0, 0.2);
  t.slider(u + "contrast.impact", 10, 0, 100, 0, 4).slider(u + "color.impact", 10, 0, 100, 0, 5);

  // gate_weave
  const std::string w = "gate_weave.";
  t.flag(w + "include", false).flag(w + "enabled", false).flag(w + "auto_zoom", true);
  t.integer(w + "period", 3).integer(w + "length", 24).number(w + "scale", 1).number(w + "translate_x", 0);
  t.number(w + "translate_y", 0).number(w + "angle", 0).slider(w + "impact", 100, 0, 100, 0, 1);
  // Both translate-curve impacts map onto a range ending at 0.0025.
  t.slider(w + "translate_curve_x.impact", 10, 0, 100, 0, 0.0025);
  t.slider(w + "translate_curve_y.impact", 10, 0, 100, 0, 0.0025);
  t.slider(w + "rotate.impact", 5, 0, 100, 0, 0.01);

  // blur_options, cc_options
  t.flag("blur_options.include", false).flag("blur_options.enabled", false).flag("blur_options.legacy", false);
  t.flag("blur_options.gang", true).slider("blur_options.r_radius", 4, 0, 120, 0, 1);
  t.slider("blur_options.g_radius", 4, 0, 120, 0, 1).slider("blur_options.b_radius", 4, 0, 120, 0, 1);
  t.flag("cc_options.include", false).flag("cc_options.enabled", false).integer("cc_options.cc_index", 0);

  // output
  t.flag("output.include", true).flag("output.space_active", true).slider("output.opacity", 100, 0, 100, 0, 1);
  t.flag("output.false_colors.include", true).flag("output.false_colors.enabled", false);
  t.flag("output.false_colors.scale_enabled", true).flag("output.clipping_colors.include", true);
  t.flag("output.clipping_colors.enabled", false).number("output.clipping_colors.low", 0.019607844);
  t.number("output.clipping_colors.high", 0.98039216);

  // export_options
  const std::string x = "export_options.";
  t.integer(x + "options.resolution", 1);
  // Eight stages default to disabled for export; the three that follow default to enabled.
  for (const char* stage :
       {"grain", "bloom", "halation", "vignette", "film_damage", "auto_expand", "film_undula", "gate_weave"}) {
    t.flag(x + "enabled." + stage, false);
  }
  t.flag(x + "enabled.camera_profile", true).flag(x + "enabled.film_compression", true);
  t.flag(x + "enabled.developer", true);
  return t.map();
}

// A default-constructed State must match the table leaf for leaf.
TEST(DefaultState, EveryMemberHoldsItsDefault) {
  const State state;
  EXPECT_TRUE(test::same_fields(test::field_map(state), default_state_table()));
}

TEST(DefaultState, BuildsTheSameStateEveryTimeAndTheInputRecordAlone) {
  // Two separately built States must give identical maps, so default construction is repeatable.
  EXPECT_TRUE(test::same_fields(test::field_map(State{}), test::field_map(State{})));

  // The input record built alone holds the input part of the default state.
  const states::Input input;
  FieldMap input_fields;
  // Stores each leaf that test::fields visits under its path, formatted the same way as the table.
  auto collect = [&input_fields](const std::string& path, const auto& leaf) { input_fields[path] = leaf_text(leaf); };
  test::fields("input", input, collect);
  FieldMap expected;
  for (const auto& [path, value] : default_state_table()) {
    // Keeps only the entries under "input.", matching the "input" prefix passed to test::fields.
    if (path.starts_with("input.")) expected[path] = value;
  }
  EXPECT_TRUE(test::same_fields(input_fields, expected));
}

TEST(DefaultState, EverySliderHasDistinctBounds) {
  const FieldMap fields = test::field_map(State{});
  for (const auto& [path, min] : fields) {
    // Finds the sibling .max by swapping the four-character suffix, e.g. "film.opacity.min"
    // becomes "film.opacity.max".
    if (!path.ends_with(".min")) continue;
    const std::string max_path = path.substr(0, path.size() - 4) + ".max";
    ASSERT_TRUE(fields.contains(max_path)) << path;
    // Compares the formatted text, which covers sliders, bounds and plain min/max pairs alike,
    // such as exposure and thresholds.
    EXPECT_NE(min, fields.at(max_path)) << path;
  }
}

}  // namespace
}  // namespace morvalen
