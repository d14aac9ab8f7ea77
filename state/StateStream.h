#pragma once

// The JSON form of the render state: the serializers of every record, for cereal's JSON archives.
// Every record is an object whose keys are its member names, written in a fixed order and found
// by name when read; a versioned record carries its class version in the first object of its
// type in a document, and its serializer writes or reads some keys only from a given version
// on. Reading changes only the members that the document's versions carry (the grain record
// excepted, which is reset first); every failure is thrown as cereal::Exception.
#include <cstdint>
#include <vector>

#include "common/Sliders.h"
#include "common/StringHash.h"
#include "damage/FilmDamage.h"
#include "state/CLutFile.h"
#include "state/ClassVersions.h"
#include "state/JsonArchive.h"
#include "state/State.h"
#include "state/StateRecords.h"

namespace morvalen::states {

using cereal::make_nvp;

namespace detail {

// An enumeration or integer member stored as a JSON number of type `Stored`: a signed integer
// (int32) or an unsigned one (uint32), which the reader then requires.
template <class Member, class Stored>
struct StoredAs {
  Member& member;

  template <class Archive>
  Stored save_minimal(const Archive&) const {
    return static_cast<Stored>(member);
  }
  template <class Archive>
  void load_minimal(const Archive&, const Stored& stored) {
    member = static_cast<Member>(stored);
  }
};

template <class Stored, class Member>
StoredAs<Member, Stored> stored_as(Member& member) {
  return {member};
}

// A member that a reader takes when the document holds it as the right type, and otherwise
// leaves as it was.
template <class Archive, class T>
void load_optional(Archive& archive, const char* name, T& member) {
  try {
    archive(make_nvp(name, member));
  } catch (const cereal::Exception&) {
  }
}

// The damage list as a JSON array. Reading matches entries by position: the list ends with as
// many entries as the array, entries beyond it are dropped, and an entry is appended only when
// its element is about to be read, so an array never allocates more than it delivers.
template <class List>
struct DamageTypeList {
  List& list;

  template <class Archive>
  void save(Archive& archive) const {
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(list.size())));
    for (const auto& entry : list) archive(entry);
  }
  template <class Archive>
  void load(Archive& archive) {
    cereal::size_type size = 0;
    archive(cereal::make_size_tag(size));
    if (list.size() > size) list.erase(list.begin() + static_cast<std::ptrdiff_t>(size), list.end());
    for (cereal::size_type i = 0; i < size; ++i) {
      if (i == list.size()) list.emplace_back();
      archive(list[i]);
    }
  }
};

template <class List>
DamageTypeList<List> damage_type_list(List& list) {
  return {list};
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Value records

// Only value, min and max are stored; `range` keeps what the target holds.
template <class Archive>
void serialize(Archive& archive, Limits& limits) {
  archive(make_nvp("value", limits.value), make_nvp("min", limits.min), make_nvp("max", limits.max));
}

template <class Archive>
void serialize(Archive& archive, Segment& segment) {
  archive(make_nvp("value", segment.value), make_nvp("min", segment.min), make_nvp("max", segment.max));
}

template <class Archive>
void serialize(Archive& archive, Threshold& threshold) {
  archive(make_nvp("upper_value", threshold.upper_value), make_nvp("min", threshold.min),
          make_nvp("max", threshold.max));
}

template <class Archive>
void serialize(Archive& archive, Cut& cut, std::uint32_t /*version*/) {
  archive(make_nvp("value", cut.value), make_nvp("min", cut.min), make_nvp("max", cut.max));
}

template <class Archive>
void MaskView::serialize(Archive& archive) {
  archive(CEREAL_NVP(mode), CEREAL_NVP(level));
}

template <class Archive>
void Clipping::serialize(Archive& archive) {
  archive(CEREAL_NVP(low), CEREAL_NVP(high));
}

template <class Archive>
void TimeCurve::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(impact));
}

template <class Archive>
void Position::Coord::serialize(Archive& archive) {
  archive(x, y);  // unnamed: written as "value0" and "value1", read by position
}

template <class Archive>
void Position::serialize(Archive& archive) {
  archive(CEREAL_NVP(coord), CEREAL_NVP(in_progress));
}

// ---------------------------------------------------------------------------------------------
// Profile file reference

template <class Archive>
void CLutFile::save(Archive& archive) const {
  archive(CEREAL_NVP(id), CEREAL_NVP(is_exist), CEREAL_NVP(normalize), CEREAL_NVP(id_hash), CEREAL_NVP(local_path),
          CEREAL_NVP(cache_dir_path), CEREAL_NVP(storage_dir_path));
  // Informational, for readers outside this system; never read back.
  archive(make_nvp("path_hash", string_hash(local_path)), make_nvp("cache_dir_hash", string_hash(cache_dir_path)),
          make_nvp("storage_dir_hash", string_hash(storage_dir_path)));
}

template <class Archive>
void CLutFile::load(Archive& archive) {
  // `id_hash` is taken as read, neither checked against the id nor recomputed.
  archive(CEREAL_NVP(id), CEREAL_NVP(is_exist), CEREAL_NVP(normalize), CEREAL_NVP(id_hash));
  detail::load_optional(archive, "local_path", local_path);
  detail::load_optional(archive, "cache_dir_path", cache_dir_path);
  detail::load_optional(archive, "storage_dir_path", storage_dir_path);
}

// ---------------------------------------------------------------------------------------------
// Input records

template <class Archive>
void Camera::Exposure::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(compensation), CEREAL_NVP(min), CEREAL_NVP(max), CEREAL_NVP(delim));
}

template <class Archive>
void Camera::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(profile), CEREAL_NVP(exposure));
}

template <class Archive>
void WhiteBalance::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(temperature), CEREAL_NVP(tint));
}

template <class Archive>
void CAReduction::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(basic_size), CEREAL_NVP(amount), CEREAL_NVP(details));
}

template <class Archive>
void Developer::serialize(Archive& archive, std::uint32_t version) {
  if (version <= 1) archive(CEREAL_NVP(include));  // only documents of versions 0 and 1 store it
  archive(CEREAL_NVP(enabled), CEREAL_NVP(contrast), CEREAL_NVP(midtone_point), CEREAL_NVP(color_contrast),
          CEREAL_NVP(color_boost));
}

namespace detail {

// The fields of `Input::space` that the document stores, under flat "space." keys; the same
// sequence serves both directions.
template <class Archive, class Space>
void space_fields(Archive& archive, Space& space) {
  archive(make_nvp("space.type", stored_as<std::int32_t>(space.type)), make_nvp("space.id", space.id),
          make_nvp("space.name", space.name), make_nvp("space.expandable", space.expandable),
          make_nvp("space.transform_func.is_identity", space.transform_func.is_identity),
          make_nvp("space.transform_lut.is_identity", space.transform_lut.is_identity));
}

template <class Archive, class Input>
void input_fields(Archive& archive, Input& input, std::uint32_t version) {
  archive(make_nvp("enabled", input.enabled));
  space_fields(archive, input.space);
  archive(make_nvp("camera", input.camera), make_nvp("ca_reduction", input.ca_reduction));
  if (version >= 2) archive(make_nvp("wb", input.wb));
  if (version >= 3) archive(make_nvp("precision_half", input.precision_half));
  if (version >= 4) archive(make_nvp("space_active", input.space_active));
  if (version >= 8) archive(make_nvp("developer", input.developer));
}

}  // namespace detail

template <class Archive>
void Input::save(Archive& archive, std::uint32_t version) const {
  detail::input_fields(archive, *this, version);
}

template <class Archive>
void Input::load(Archive& archive, std::uint32_t version) {
  detail::input_fields(archive, *this, version);
}

// ---------------------------------------------------------------------------------------------
// Film, compression, expand

template <class Archive>
void FilmProfile::serialize(Archive& archive, std::uint32_t version) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(iso_index), CEREAL_NVP(compression_impact), CEREAL_NVP(compression_enabled),
          CEREAL_NVP(profile));
  if (version >= 2) archive(CEREAL_NVP(compensate_paper));
}

template <class Archive>
void FilmCompression::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(impact), CEREAL_NVP(white_point), CEREAL_NVP(range),
          CEREAL_NVP(color_density));
}

template <class Archive>
void Expand::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(auto_enabled), CEREAL_NVP(blacks), CEREAL_NVP(whites),
          make_nvp("value.mode", detail::stored_as<std::int32_t>(value.mode)), make_nvp("value.impact", value.impact),
          CEREAL_NVP(clipping));
}

// ---------------------------------------------------------------------------------------------
// Print

template <class Archive>
void ColorHead::Blending::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(make_nvp("mode", detail::stored_as<std::uint32_t>(mode)), CEREAL_NVP(opacity));
}

template <class Archive>
void ColorHead::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(yellow), CEREAL_NVP(magenta), CEREAL_NVP(cyan), CEREAL_NVP(preserve_exposure),
          CEREAL_NVP(blending), CEREAL_NVP(preserve_density), CEREAL_NVP(colors_gang));
}

template <class Archive>
void SplitToning::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(shadows), CEREAL_NVP(midtones), CEREAL_NVP(highlights));
}

template <class Archive>
void Print::serialize(Archive& archive, std::uint32_t version) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(print_density), CEREAL_NVP(exposure), CEREAL_NVP(tonal_contrast),
          CEREAL_NVP(color_density), CEREAL_NVP(saturation), CEREAL_NVP(print_film_emulation),
          make_nvp("print_model", detail::stored_as<std::uint32_t>(print_model)), CEREAL_NVP(color_head));
  if (version >= 2) archive(CEREAL_NVP(cineon_print_space));
  if (version >= 3) archive(CEREAL_NVP(print_media));
  if (version >= 4) archive(CEREAL_NVP(toning));
}

// ---------------------------------------------------------------------------------------------
// Grain, halation, bloom, vignette

template <class Archive>
void Grain::CanvasSize::serialize(Archive& archive) {
  archive(CEREAL_NVP(width), CEREAL_NVP(height));
}

template <class Archive>
void Grain::save(Archive& archive, std::uint32_t version) const {
  archive(CEREAL_NVP(scale), CEREAL_NVP(enabled), CEREAL_NVP(canvas_size), CEREAL_NVP(amount), CEREAL_NVP(shadows),
          CEREAL_NVP(midtones), CEREAL_NVP(highlights), CEREAL_NVP(color), CEREAL_NVP(cluster_size),
          CEREAL_NVP(rotation), CEREAL_NVP(is_colored), CEREAL_NVP(is_clustered));
  if (version >= 2) {
    archive(CEREAL_NVP(resolution_factor),
            make_nvp("resolution_type", detail::stored_as<std::uint32_t>(resolution_type)));
  }
  if (version >= 3) archive(make_nvp("type", detail::stored_as<std::uint32_t>(type)));
}

template <class Archive>
void Grain::load(Archive& archive, std::uint32_t version) {
  *this = Grain{};
  // Of the two sliders only the stored value is taken: their bounds and ranges stay the defaults.
  Limits stored_scale = scale;
  archive(make_nvp("scale", stored_scale));
  scale.value = stored_scale.value;
  archive(CEREAL_NVP(enabled), CEREAL_NVP(canvas_size), CEREAL_NVP(amount), CEREAL_NVP(shadows), CEREAL_NVP(midtones),
          CEREAL_NVP(highlights), CEREAL_NVP(color), CEREAL_NVP(cluster_size), CEREAL_NVP(rotation),
          CEREAL_NVP(is_colored), CEREAL_NVP(is_clustered));
  if (version < 2) return;
  Limits stored_factor = resolution_factor;
  archive(make_nvp("resolution_factor", stored_factor),
          make_nvp("resolution_type", detail::stored_as<std::uint32_t>(resolution_type)));
  resolution_factor.value = stored_factor.value;
  if (version < 3) return;
  archive(make_nvp("type", detail::stored_as<std::uint32_t>(type)));
}

template <class Archive>
void Halation::Exposure::serialize(Archive& archive) {
  archive(CEREAL_NVP(threshold), CEREAL_NVP(low), CEREAL_NVP(high));
}

template <class Archive>
void Halation::serialize(Archive& archive, std::uint32_t version) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(basic_size), CEREAL_NVP(mask_view), CEREAL_NVP(exposure),
          CEREAL_NVP(local_diffusion), CEREAL_NVP(hue), CEREAL_NVP(power), CEREAL_NVP(blue_compensation),
          CEREAL_NVP(global_diffusion), CEREAL_NVP(opacity));
  if (version >= 2) archive(CEREAL_NVP(smoothness));
}

template <class Archive>
void Bloom::EdgesMask::serialize(Archive& archive) {
  archive(CEREAL_NVP(edge_radius), CEREAL_NVP(edge_width), CEREAL_NVP(edge_strength), CEREAL_NVP(details_radius));
}

template <class Archive>
void Bloom::InverseMask::serialize(Archive& archive) {
  archive(CEREAL_NVP(edge_radius));
}

template <class Archive>
void Bloom::Emitter::serialize(Archive& archive) {
  archive(CEREAL_NVP(thresholds), CEREAL_NVP(diffusion_amount), CEREAL_NVP(brightness_amplify),
          CEREAL_NVP(inverse_mask));
}

template <class Archive>
void Bloom::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(mask_view), CEREAL_NVP(basic_size), CEREAL_NVP(lights_mask_level),
          CEREAL_NVP(edges_mask), CEREAL_NVP(bloom), CEREAL_NVP(falloff), CEREAL_NVP(saturation), CEREAL_NVP(impact));
}

template <class Archive>
void Vignette::Gradient::serialize(Archive& archive) {
  archive(size, feather);  // unnamed: written as "value0" and "value1", read by position
}

template <class Archive>
void Vignette::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(mask_view), CEREAL_NVP(gradient), CEREAL_NVP(exposure), CEREAL_NVP(position),
          CEREAL_NVP(ratio), CEREAL_NVP(opacity));
}

// ---------------------------------------------------------------------------------------------
// Fluctuation, gate weave, output, export

template <class Archive>
void FilmUndula::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(period), CEREAL_NVP(length), CEREAL_NVP(exposure), CEREAL_NVP(contrast),
          CEREAL_NVP(color), CEREAL_NVP(impact));
}

template <class Archive>
void GateWeave::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(auto_zoom), CEREAL_NVP(period), CEREAL_NVP(length), CEREAL_NVP(scale),
          CEREAL_NVP(translate_x), CEREAL_NVP(translate_y), CEREAL_NVP(angle), CEREAL_NVP(translate_curve_x),
          CEREAL_NVP(translate_curve_y), CEREAL_NVP(rotate), CEREAL_NVP(impact));
}

template <class Archive>
void FalseColors::serialize(Archive& archive, std::uint32_t version) {
  archive(CEREAL_NVP(enabled));
  if (version >= 2) archive(CEREAL_NVP(scale_enabled));
}

template <class Archive>
void ClippingColors::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled));
}

template <class Archive>
void Output::serialize(Archive& archive, std::uint32_t version) {
  archive(CEREAL_NVP(false_colors), CEREAL_NVP(opacity));
  if (version >= 2) archive(CEREAL_NVP(space_active));
  if (version >= 3) archive(CEREAL_NVP(clipping_colors));
}

template <class Archive>
void Export::serialize(Archive& archive, std::uint32_t version) {
  archive(make_nvp("options.resolution", detail::stored_as<std::int32_t>(options.resolution)),
          make_nvp("enabled.grain", enabled.grain), make_nvp("enabled.bloom", enabled.bloom),
          make_nvp("enabled.halation", enabled.halation), make_nvp("enabled.vignette", enabled.vignette),
          make_nvp("enabled.auto_expand", enabled.auto_expand), make_nvp("enabled.film_undula", enabled.film_undula),
          make_nvp("enabled.gate_weave", enabled.gate_weave),
          make_nvp("enabled.camera_profile", enabled.camera_profile));
  if (version >= 3) {
    archive(make_nvp("enabled.film_damage", enabled.film_damage),
            make_nvp("enabled.film_compression", enabled.film_compression),
            make_nvp("enabled.developer", enabled.developer));
  }
}

// ---------------------------------------------------------------------------------------------
// Film damage

template <class Archive>
void FilmDamage::DamageType::serialize(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(id), CEREAL_NVP(name), CEREAL_NVP(amount), CEREAL_NVP(opacity),
          CEREAL_NVP(scale), CEREAL_NVP(size_balance), CEREAL_NVP(negative_balance), CEREAL_NVP(chromaticity));
}

template <class Archive>
void FilmDamage::save(Archive& archive, std::uint32_t /*version*/) const {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(opacity), CEREAL_NVP(chromaticity), CEREAL_NVP(total_amount),
          CEREAL_NVP(period), CEREAL_NVP(length), CEREAL_NVP(period_jitter),
          make_nvp("damage_types", detail::damage_type_list(damage_types)));
}

template <class Archive>
void FilmDamage::load(Archive& archive, std::uint32_t /*version*/) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(opacity), CEREAL_NVP(chromaticity), CEREAL_NVP(total_amount),
          CEREAL_NVP(period), CEREAL_NVP(length), make_nvp("damage_types", detail::damage_type_list(damage_types)));
  // Older documents lack the flag, or hold something else there: it then reads as false.
  try {
    archive(CEREAL_NVP(period_jitter));
  } catch (const cereal::Exception&) {
    period_jitter = false;
  }
}

}  // namespace morvalen::states

namespace morvalen {

template <class Archive>
void State::serialize(Archive& archive, std::uint32_t version) {
  archive(CEREAL_NVP(enabled), CEREAL_NVP(input), CEREAL_NVP(film), CEREAL_NVP(expand), CEREAL_NVP(print_options),
          CEREAL_NVP(grain_options), CEREAL_NVP(bloom_options), CEREAL_NVP(halation_options),
          CEREAL_NVP(vignette_options), CEREAL_NVP(film_undula), CEREAL_NVP(gate_weave), CEREAL_NVP(output),
          CEREAL_NVP(export_options));
  if (version >= 2) archive(CEREAL_NVP(film_compression));
  if (version >= 6) archive(CEREAL_NVP(film_damage));
}

}  // namespace morvalen
