/*
 * Holds the program's start-up constants and process-wide settings. The profile key comes from the
 * MORVALEN_PROFILE_KEY setting or the built-in table; a default profile id and the false-colour
 * palette are set beside it. Atomic flags are written by the effect suites and read anywhere. A
 * concrete colour-checker holder flattens a checked rows × cols definition. The order of the
 * definitions below matters, because Defaults::key copies __MORVALEN_CLUT_KEY__, which is defined
 * earlier in this unit.
 */
#include "common/Defaults.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string_view>

namespace morvalen {

namespace {

// 32 bytes, read from a setting of exactly 64 hexadecimal digits.
constexpr std::size_t key_length = 32;

// The built-in key, used when no setting replaces it.
constexpr std::uint8_t built_in_key[key_length] = {0x6d, 0x56, 0x4c, 0x4e, 0x2d, 0x63, 0x6c, 0x75, 0x74, 0x2d, 0x6b,
                                                   0x65, 0x79, 0x2d, 0x31, 0x33, 0x9e, 0x37, 0x79, 0xb9, 0x7f, 0x4a,
                                                   0x7c, 0x15, 0xf3, 0x9c, 0xc0, 0x60, 0x5c, 0xed, 0xc8, 0x34};

// Any character that is not a hexadecimal digit gives -1, which ends parsing early.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Starts from a copy of the built-in key. A null setting returns it at once. Each digit pair
// becomes high·16 + low, so "0a" gives 10, and either letter case is accepted.
std::vector<std::uint8_t> profile_key_from_setting(const char* setting) {
  std::vector<std::uint8_t> key(std::begin(built_in_key), std::end(built_in_key));
  if (setting == nullptr) return key;

  const std::string_view text(setting);
  std::vector<std::uint8_t> parsed;
  if (text.size() == key_length * 2) {
    for (std::size_t i = 0; i < key_length; ++i) {
      const int high = hex_digit(text[2 * i]);
      const int low = hex_digit(text[2 * i + 1]);
      if (high < 0 || low < 0) break;
      parsed.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
  }
  // A wrong length or a non-hex digit leaves fewer than 32 bytes parsed; both fall back to the
  // built-in key with the same message.
  if (parsed.size() != key_length) {
    std::fputs("MORVALEN_PROFILE_KEY must be 64 hexadecimal digits; using the built-in key\n", stderr);
    return key;
  }
  return parsed;
}

namespace {

// Every effect suite writes the same values again while other instances may read them:
// atomics keep those concurrent writes and reads defined.
std::atomic<Defaults::Host> g_host{Defaults::Host::unknown};
std::atomic<Defaults::OverlayType> g_overlay_type{Defaults::OverlayType::none};
std::atomic<bool> g_aces_supported{false};
// Camera support starts true; the other flags start false.
std::atomic<bool> g_camera_supported{true};
std::atomic<bool> g_metal_render_supported{false};

// Sixteen stops, flattened to 48 floats by get_color_map.
std::vector<math::float3> make_false_color_map() {
  constexpr float stops[16][3] = {
      {0.28f, 0.16f, 0.31f}, {0.16f, 0.36f, 0.53f}, {0.22f, 0.48f, 0.61f}, {0.30f, 0.59f, 0.65f},
      {0.42f, 0.60f, 0.63f}, {0.51f, 0.55f, 0.48f}, {0.48f, 0.70f, 0.35f}, {0.59f, 0.64f, 0.59f},
      {0.84f, 0.53f, 0.50f}, {0.87f, 0.66f, 0.64f}, {0.85f, 0.86f, 0.78f}, {0.95f, 0.93f, 0.52f},
      {1.00f, 0.97f, 0.33f}, {0.95f, 0.65f, 0.23f}, {0.93f, 0.27f, 0.18f}, {0.80f, 0.10f, 0.05f}};
  std::vector<math::float3> map;
  map.reserve(16);
  for (const auto& stop : stops) map.push_back(math::float3{stop[0], stop[1], stop[2]});
  return map;
}

}  // namespace

namespace impl {

class ColorCheckerHolder final : public morvalen::ColorCheckerHolder {
public:
  ColorCheckerHolder(const std::vector<std::vector<math::float3>>& definition, std::size_t rows, std::size_t cols)
      : rows_(rows), cols_(cols) {
    std::cerr << "Default rows[" << rows << "]: " << definition.size() << std::endl;
    // An empty definition gives one black colour, while rows_ and cols_ keep the values passed in.
    if (definition.empty()) {
      color_map_ = {0.0f, 0.0f, 0.0f};
      return;
    }
    // Every row is checked against cols while it is copied. A throw leaves nothing behind, because
    // the object is never finished.
    if (rows != definition.size()) {
      throw std::invalid_argument("ColorCheckerHolder: rows == definition.size() does not hold");
    }
    // Row-major, three floats per colour: colour (r, c) starts at 3·(r·cols + c).
    color_map_.reserve(rows * cols * 3);
    for (const auto& row : definition) {
      std::cerr << "Default cols[" << cols << "]: " << row.size() << std::endl;
      if (cols != row.size()) {
        throw std::invalid_argument("ColorCheckerHolder: cols == definition[i].size() does not hold");
      }
      for (const auto& color : row) color_map_.insert(color_map_.end(), {color[0], color[1], color[2]});
    }
  }

  const std::vector<float>& get_color_map() const override { return color_map_; }
  std::size_t get_rows() const override { return rows_; }
  std::size_t get_cols() const override { return cols_; }

private:
  std::vector<float> color_map_;
  std::size_t rows_;
  std::size_t cols_;
};

}  // namespace impl

// Start-up order within this unit: the key vector, then the id, the key copy and the palette.
const std::vector<std::uint8_t> __MORVALEN_CLUT_KEY__ = profile_key_from_setting(std::getenv("MORVALEN_PROFILE_KEY"));
const std::string Defaults::default_profile_id = "kodak-vision3-250d";
// This copy is valid because __MORVALEN_CLUT_KEY__ is defined earlier in this same unit and so is
// initialised first.
const std::vector<std::uint8_t> Defaults::key = __MORVALEN_CLUT_KEY__;
const std::vector<math::float3> Defaults::false_color_map = make_false_color_map();

void Defaults::set_host(Host host) { g_host = host; }
Defaults::Host Defaults::get_host() { return g_host; }
void Defaults::set_overlay_type(OverlayType type) { g_overlay_type = type; }
Defaults::OverlayType Defaults::get_overlay_type() { return g_overlay_type; }
void Defaults::set_aces_supported(bool supported) { g_aces_supported = supported; }
bool Defaults::is_aces_supported() { return g_aces_supported; }
void Defaults::set_camera_supported(bool supported) { g_camera_supported = supported; }
bool Defaults::is_camera_supported() { return g_camera_supported; }
void Defaults::set_metal_render_supported(bool supported) { g_metal_render_supported = supported; }
bool Defaults::is_metal_render_supported() { return g_metal_render_supported; }

// Returns a new flat copy on every call.
std::vector<float> Defaults::get_color_map() { return get_as_mem(false_color_map); }

std::vector<float> get_as_mem(const std::vector<math::float3>& colors) {
  std::vector<float> flat;
  flat.reserve(colors.size() * 3);
  for (const auto& color : colors) flat.insert(flat.end(), {color[0], color[1], color[2]});
  return flat;
}

std::shared_ptr<ColorCheckerHolder> ColorCheckerHolder::Make(const std::vector<std::vector<math::float3>>& definition,
                                                             std::size_t rows, std::size_t cols) {
  // Constructor exceptions reach the caller of Make.
  return std::make_shared<impl::ColorCheckerHolder>(definition, rows, cols);
}

}  // namespace morvalen
