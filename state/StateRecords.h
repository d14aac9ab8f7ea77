#pragma once

#include <cstdint>

#include "common/Sliders.h"
#include "common/StreamSpace.h"
#include "damage/FilmDamage.h"
#include "state/CLutFile.h"
#include "state/StateEnums.h"

// The records of the render state. Each holds its default values (those of a default state) as
// member initialisers; a stage record begins with `include` (whether the pipeline builds the
// stage; set by the suite's include mask, never stored) and `enabled` (whether a built stage
// runs). Slider ranges are part of the defaults and are never stored.
//
// The JSON serializers are declared here and defined in state/StateStream.h.
namespace morvalen::states {

// Whether a stage shows its mask instead of its result, and at which level.
struct MaskView {
  bool mode = false;
  float level = 1.0f;

  template <class Archive>
  void serialize(Archive& archive);
};

// Clipping thresholds of the expand stage.
struct Clipping {
  float low = 0.001f;
  float high = 0.001f;

  template <class Archive>
  void serialize(Archive& archive);
};

// The strength of one random fluctuation curve.
struct TimeCurve {
  Limits impact;

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

// A point in the frame and whether the user is dragging it.
struct Position {
  struct Coord {
    float x = 0.0f;
    float y = 0.0f;

    template <class Archive>
    void serialize(Archive& archive);
  };

  Coord coord;
  bool in_progress = false;

  template <class Archive>
  void serialize(Archive& archive);
};

// ---------------------------------------------------------------------------------------------
// Input side

struct Camera {
  // An exposure compensation with its bounds; plain numbers, not a slider.
  struct Exposure {
    bool enabled = true;
    float compensation = 0.0f;
    float min = -3.0f;
    float max = 3.0f;
    float delim = 4.0f;

    template <class Archive>
    void serialize(Archive& archive, std::uint32_t version);
  };

  bool include = true;
  bool enabled = true;
  CLutFile profile;  // the camera profile's LUT file
  Exposure exposure;

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

struct WhiteBalance {
  Limits temperature{0, -100, 100, {-0.8f, 0.8f}};
  Limits tint{0, -100, 100, {-0.8f, 0.8f}};

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

// Chromatic-aberration reduction.
struct CAReduction {
  bool include = true;
  bool enabled = false;
  float basic_size = 720.0f;  // the reference image size
  Limits amount{50, 0, 100, {0, 1}};
  Limits details{50, 0, 100, {0, 6}};

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

struct Developer {
  bool include = true;
  bool enabled = false;
  Limits contrast{0, -100, 100, {-1, 1}};
  Limits midtone_point{0, -50, 50, {-0.5f, 0.5f}};
  Limits color_contrast{100, 0, 100, {0, 1}};
  Limits color_boost{0, -100, 100, {-1, 1}};

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

// The source side of the chain: input colour space, camera profile, white balance, chromatic
// aberration reduction, developer.
struct Input {
  bool include = true;
  bool enabled = false;
  bool precision_half = true;
  bool space_active = true;  // whether the input colour-space transform runs
  _MVLN_StreamSpace_ space = stream_space_identity();
  Camera camera;
  WhiteBalance wb;
  CAReduction ca_reduction;
  Developer developer;

  // Only the six fields of `space` that identify it are stored; a reader of a whole document
  // replaces the space by the input list's entry with the same id.
  template <class Archive>
  void save(Archive& archive, std::uint32_t version) const;
  template <class Archive>
  void load(Archive& archive, std::uint32_t version);
};

// ---------------------------------------------------------------------------------------------
// Film and print

// A film or print stock and its LUT file (the state's film, and the print media of the print).
struct FilmProfile {
  bool include = true;
  bool enabled = true;
  bool compensate_paper = false;
  float iso_index = 0.0f;
  Limits opacity{100, 0, 100, {0, 1}};  // not stored
  bool compression_enabled = true;      // whether the stock's compression applies
  Limits compression_impact{100, 0, 100, {0, 1}};
  CLutFile profile;

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

namespace detail {
// The print stock's defaults: those of a film profile, except that its compression is off.
inline FilmProfile default_print_media() {
  FilmProfile media;
  media.compression_enabled = false;
  return media;
}
}  // namespace detail

struct FilmCompression {
  bool include = true;
  bool enabled = false;
  Limits impact{60, 0, 100, {0, 1}};
  Cut white_point{100, 50, 120};
  Limits range{30, 0, 100, {0, 0.9f}};
  Limits color_density{50, 0, 100, {0, 1}};

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

// Black and white point expansion.
struct Expand {
  struct Value {
    MVLN_BlendingMode mode = MVLN_BlendingMode_Normal;  // the expand colour mode
    float impact = 1.0f;
  };

  bool include = true;
  bool enabled = true;
  bool auto_enabled = false;
  Cut blacks{0, -20, 30};
  Cut whites{100, 30, 120};
  Value value;
  Clipping clipping;

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

struct ColorHead {
  struct Blending {
    MVLN_BlendingMode mode = MVLN_BlendingMode_Normal;
    Limits opacity{100, 0, 100, {0, 1}};

    template <class Archive>
    void serialize(Archive& archive, std::uint32_t version);
  };

  bool include = true;
  bool enabled = false;
  Limits yellow{0, -50, 50, {-1, 1}};
  Limits magenta{0, -50, 50, {-1, 1}};
  Limits cyan{0, -50, 50, {-1, 1}};
  Limits preserve_exposure{100, 0, 100, {0, 1}};
  Blending blending;
  bool preserve_density = false;
  bool colors_gang = false;

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

struct SplitToning {
  bool enabled = false;
  Limits shadows{0, -100, 100, {-0.8f, 0.8f}};
  Limits midtones{0, -100, 100, {-0.65f, 0.65f}};
  Limits highlights{0, -100, 100, {-0.8f, 0.8f}};

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

// The print stage: print media, density, exposure, contrast, colour head and split toning.
struct Print {
  bool include = true;
  bool enabled = true;
  bool cineon_print_space = false;  // whether the Cineon print-log transform follows the print
  FilmProfile print_media = detail::default_print_media();
  float print_density = 4.0f;
  float exposure = 0.0f;
  Limits tonal_contrast{0, -50, 50, {-0.5f, 0.5f}};
  Limits color_density{0, -100, 100, {-1, 1}};
  Limits saturation{100, 0, 100, {0, 1}};
  bool print_film_emulation = false;
  MVLN_PrintExposureModel print_model = MVLN_PrintExposureModel{200};
  ColorHead color_head;
  SplitToning toning;

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

// ---------------------------------------------------------------------------------------------
// Grain, halation, bloom, vignette

struct Grain {
  // The reference canvas of the grain pattern.
  struct CanvasSize {
    float width = 5200.0f;
    float height = 3100.0f;

    template <class Archive>
    void serialize(Archive& archive);
  };

  // How the grain is softened to the frame's resolution; the grain kernels read the number.
  enum ResolutionType : std::int32_t {};

  bool include = true;
  bool enabled = true;
  CanvasSize canvas_size;
  Limits scale{1, 1, 48, {1, 2.5f}};
  Segment amount{20, 0, 100};
  Segment shadows{50, 0, 100};
  Segment midtones{75, 0, 100};
  Segment highlights{50, 0, 100};
  Segment color{50, 0, 100};
  Limits resolution_factor{50, 100, 0, {0.1f, 16}};  // a reversed slider: 100 down to 0
  float cluster_size = 1.6f;
  float rotation = 1.0f;
  bool is_colored = true;
  bool is_clustered = true;
  ResolutionType resolution_type = ResolutionType{0};
  std::int32_t type = 0;  // 0 film grain, 1 scan grain

  // Reading resets the whole record to the defaults first, then forces the bounds and ranges of
  // `scale` and `resolution_factor` back to theirs.
  template <class Archive>
  void save(Archive& archive, std::uint32_t version) const;
  template <class Archive>
  void load(Archive& archive, std::uint32_t version);
};

struct Halation {
  struct Exposure {
    Limits threshold{80, 0, 100, {0, 1}};
    Limits low{0, 0, 100, {0, 0.95f}};
    Limits high{80, 0, 100, {0.05f, 1}};

    template <class Archive>
    void serialize(Archive& archive);
  };

  bool include = true;
  bool enabled = false;
  float basic_size = 1080.0f;  // the reference image size
  MaskView mask_view;
  Exposure exposure;
  Limits local_diffusion{15, 0, 100, {0, 16}};
  Limits hue{50, 0, 100, {0, 1}};
  Limits power{40, 0, 100, {-0.5f, 2}};
  Limits smoothness{0, 0, 100, {0, 1}};
  Limits blue_compensation{0, 0, 100, {0, 1}};
  Limits global_diffusion{15, 0, 100, {0, 1.5f}};
  Limits opacity{80, 0, 100, {0, 1}};

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

struct Bloom {
  struct EdgesMask {
    float edge_radius = 5.0f;
    float edge_width = 4.0f;
    float edge_strength = 2.0f;
    Limits details_radius{50, 0, 100, {0, 1}};

    template <class Archive>
    void serialize(Archive& archive);
  };

  struct InverseMask {
    float edge_radius = 32.0f;

    template <class Archive>
    void serialize(Archive& archive);
  };

  struct Emitter {
    Threshold thresholds{80, 0, 100};
    Limits diffusion_amount{70, 0, 100, {0, 1}};
    Limits brightness_amplify{50, 0, 100, {0, 1.1f}};
    InverseMask inverse_mask;

    // 12 × the normalised diffusion amount.
    float get_diffusion_depth() const { return 12.0f * diffusion_amount.get_normalized_value(); }

    template <class Archive>
    void serialize(Archive& archive);
  };

  bool include = true;
  bool enabled = false;
  float basic_size = 1080.0f;
  MaskView mask_view;
  Limits lights_mask_level{100, 0, 100, {0, 1}};
  EdgesMask edges_mask;
  Emitter bloom;
  Limits falloff{30, 0, 100, {0, 1}};
  Limits saturation{100, 0, 100, {0, 1}};
  Limits impact{60, 0, 100, {0, 1}};

  // 36 × the normalised diffusion amount of the emitter: always three times its diffusion depth.
  float get_smoothness() const { return 36.0f * bloom.diffusion_amount.get_normalized_value(); }

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

struct Vignette {
  struct Gradient {
    Limits size{50, 0, 100, {0, 1}};
    Limits feather{100, 0, 100, {0, 1}};

    template <class Archive>
    void serialize(Archive& archive);
  };

  bool include = true;
  bool enabled = false;
  MaskView mask_view;
  Gradient gradient;
  Limits exposure{-0.25f, -2, 2, {0, 1}};
  Position position;
  Limits ratio{0, -100, 100, {0, 1}};
  Limits opacity{100, 0, 100, {0, 1}};

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

// ---------------------------------------------------------------------------------------------
// Fluctuation, gate weave, output, export

// Random frame-to-frame fluctuation of print exposure, contrast and colour.
struct FilmUndula {
  bool include = false;
  bool enabled = false;
  std::int32_t period = 3;
  std::int32_t length = 24;
  TimeCurve exposure{{10, 0, 100, {0, 0.2f}}};
  TimeCurve contrast{{10, 0, 100, {0, 4}}};
  TimeCurve color{{10, 0, 100, {0, 5}}};
  Limits impact{100, 0, 100, {0, 1}};

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

// Random frame displacement, rotation and zoom. `scale`, the translations and `angle` are the
// values for the current frame, written by the per-frame modulation.
struct GateWeave {
  bool include = false;
  bool enabled = false;
  bool auto_zoom = true;
  std::int32_t period = 3;
  std::int32_t length = 24;
  float scale = 1.0f;
  float translate_x = 0.0f;
  float translate_y = 0.0f;
  float angle = 0.0f;
  TimeCurve translate_curve_x{{10, 0, 100, {0, 0.0025f}}};
  TimeCurve translate_curve_y{{10, 0, 100, {0, 0.0025f}}};
  TimeCurve rotate{{5, 0, 100, {0, 0.01f}}};
  Limits impact{100, 0, 100, {0, 1}};

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

struct FalseColors {
  bool include = true;
  bool enabled = false;
  bool scale_enabled = true;

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

struct ClippingColors {
  bool include = true;
  bool enabled = false;
  float low = 5.0f / 255.0f;     // not stored
  float high = 250.0f / 255.0f;  // not stored

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

// The output colour-space switch, output opacity and the two monitors. `space_active` takes the
// place of `enabled`.
struct Output {
  bool include = true;
  bool space_active = true;
  FalseColors false_colors;
  ClippingColors clipping_colors;
  Limits opacity{100, 0, 100, {0, 1}};

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

// Options of the LUT export: the cube size and which stages the exported LUT takes in.
struct Export {
  struct Options {
    CLutCubeOutput::Options::Resolution resolution = CLutCubeOutput::Options::Normal;
  };

  struct EnabledCases {
    bool grain = false;
    bool bloom = false;
    bool halation = false;
    bool vignette = false;
    bool film_damage = false;
    bool auto_expand = false;
    bool film_undula = false;
    bool gate_weave = false;
    bool camera_profile = true;
    bool film_compression = true;
    bool developer = true;
  };

  Options options;
  EnabledCases enabled;

  template <class Archive>
  void serialize(Archive& archive, std::uint32_t version);
};

}  // namespace morvalen::states
