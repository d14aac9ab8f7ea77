#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Math.h"

namespace morvalen {

// The key of the enciphered payloads of the profile LUT container files. Read at start-up from
// the setting MORVALEN_PROFILE_KEY (64 hexadecimal digits) when it is set, else the built-in key.
extern const std::vector<std::uint8_t> __MORVALEN_CLUT_KEY__;

// The key that a MORVALEN_PROFILE_KEY value names: the built-in key when the setting is absent;
// a malformed setting is reported on standard error (without its value) and also gives the
// built-in key.
std::vector<std::uint8_t> profile_key_from_setting(const char* setting);

// Process-wide settings written by the effect suite, and constants built at start-up.
class Defaults {
public:
  enum class Host : std::int32_t { unknown = 0, final_cut = 1 };
  enum class OverlayType : std::int32_t { none = 0, fxplug = 1000 };

  static void set_host(Host host);
  static Host get_host();
  static void set_overlay_type(OverlayType type);
  static OverlayType get_overlay_type();
  static void set_aces_supported(bool supported);
  static bool is_aces_supported();
  static void set_camera_supported(bool supported);
  static bool is_camera_supported();
  static void set_metal_render_supported(bool supported);
  static bool is_metal_render_supported();

  // The false-colour palette flattened as red, green, blue of each stop (48 floats).
  static std::vector<float> get_color_map();

  static const std::string default_profile_id;
  static const std::vector<std::uint8_t> key;
  static const std::vector<math::float3> false_color_map;

  Defaults() = delete;
};

// x, y and z of each colour in order.
std::vector<float> get_as_mem(const std::vector<math::float3>& colors);

// A colour-checker definition (rows x cols colours) as a flat colour table.
class ColorCheckerHolder : public std::enable_shared_from_this<ColorCheckerHolder> {
public:
  virtual const std::vector<float>& get_color_map() const = 0;
  virtual std::size_t get_rows() const = 0;
  virtual std::size_t get_cols() const = 0;
  virtual ~ColorCheckerHolder() = default;

  // An empty definition gives one black colour. Otherwise the definition must have exactly
  // `rows` rows of `cols` colours each; a mismatch throws std::invalid_argument.
  static std::shared_ptr<ColorCheckerHolder> Make(const std::vector<std::vector<math::float3>>& definition,
                                                  std::size_t rows, std::size_t cols);
};

}  // namespace morvalen
