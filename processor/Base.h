#pragma once

#include <memory>
#include <string>

#include "gpu/Filter.h"

namespace morvalen {

class State;
class StreamTransform;
class SourceBoost;
class FilmCompression;
class CameraProfileKernel;
class CAReductionKernel;
class WBKernel;
class FilmGrainKernel;
class ScanGrainKernel;
class HalationKernel;
class FilmBloomKernel;
class HalationBloomMixer;
class FilmNormalizeKernel;
class FilmProfileKernel;
class FilmPrintProfileKernel;
class FilmExpandKernel;
class FilmPrintKernel;
class FilmSaturationKernel;
class ColorHeadKernel;
class VignetteKernel;
class FilmDamageKernel;

namespace processor {

// The film-look chain of one frame ("Base Filter"). Which stages exist is fixed at construction
// by the state's `include` flags; which of them run is switched by `update_state` from the
// `enabled` flags. Stages join the chain in run order:
//   input transform, source boost, camera profile, chromatic-aberration reduction, white
//   balance, the halation and bloom mixer (or halation, or bloom alone), film compression,
//   vignette, film grain, scan grain, film print, film normalise, film profile, print profile,
//   Cineon print-log transform, expand, colour head, film damage, film saturation, output
//   transform.
// Every stage gets the chain's wait flag and library path and is built without textures; the
// filter hands each running stage its source and destination. `reserved` is not read.
class Base : public Filter {
public:
  Base(const void* command_queue, const State& state, bool reserved, const std::shared_ptr<TextureHolder>& source,
       const std::shared_ptr<TextureHolder>& destination, bool wait, const std::string& library_path);
  ~Base() override;

  // Refreshes the state copy of every built stage that keeps one and switches every built stage
  // on or off. Builds and removes nothing.
  void update_state(const State& state);

  // The stage kernels; empty for a stage that was not built.
  const std::shared_ptr<StreamTransform>& get_input_transform() const { return input_transform_; }
  const std::shared_ptr<StreamTransform>& get_output_transform() const { return output_transform_; }
  const std::shared_ptr<StreamTransform>& get_cineon_transform() const { return cineon_transform_; }
  const std::shared_ptr<SourceBoost>& get_source_boost() const { return source_boost_; }
  const std::shared_ptr<FilmCompression>& get_film_compression() const { return film_compression_; }
  const std::shared_ptr<CameraProfileKernel>& get_camera_profile() const { return camera_profile_; }
  const std::shared_ptr<CAReductionKernel>& get_ca_reduction() const { return ca_reduction_; }
  const std::shared_ptr<WBKernel>& get_white_balance() const { return white_balance_; }
  const std::shared_ptr<FilmGrainKernel>& get_film_grain() const { return film_grain_; }
  const std::shared_ptr<ScanGrainKernel>& get_scan_grain() const { return scan_grain_; }
  const std::shared_ptr<HalationKernel>& get_halation() const { return halation_; }
  const std::shared_ptr<FilmBloomKernel>& get_bloom() const { return bloom_; }
  const std::shared_ptr<HalationBloomMixer>& get_mixer() const { return mixer_; }
  const std::shared_ptr<FilmNormalizeKernel>& get_film_normalize() const { return film_normalize_; }
  const std::shared_ptr<FilmProfileKernel>& get_film_profile() const { return film_profile_; }
  const std::shared_ptr<FilmPrintProfileKernel>& get_print_profile() const { return print_profile_; }
  const std::shared_ptr<FilmExpandKernel>& get_expand() const { return expand_; }
  const std::shared_ptr<FilmPrintKernel>& get_film_print() const { return film_print_; }
  const std::shared_ptr<FilmSaturationKernel>& get_film_saturation() const { return film_saturation_; }
  const std::shared_ptr<ColorHeadKernel>& get_color_head() const { return color_head_; }
  const std::shared_ptr<VignetteKernel>& get_vignette() const { return vignette_; }
  const std::shared_ptr<FilmDamageKernel>& get_film_damage() const { return film_damage_; }

private:
  void build(const State& state, bool wait, const std::string& library_path);

  std::shared_ptr<StreamTransform> input_transform_;
  std::shared_ptr<StreamTransform> output_transform_;
  std::shared_ptr<StreamTransform> cineon_transform_;
  std::shared_ptr<SourceBoost> source_boost_;
  std::shared_ptr<FilmCompression> film_compression_;
  std::shared_ptr<CameraProfileKernel> camera_profile_;
  std::shared_ptr<CAReductionKernel> ca_reduction_;
  std::shared_ptr<WBKernel> white_balance_;
  std::shared_ptr<FilmGrainKernel> film_grain_;
  std::shared_ptr<ScanGrainKernel> scan_grain_;
  std::shared_ptr<HalationKernel> halation_;
  std::shared_ptr<FilmBloomKernel> bloom_;
  std::shared_ptr<HalationBloomMixer> mixer_;
  std::shared_ptr<FilmNormalizeKernel> film_normalize_;
  std::shared_ptr<FilmProfileKernel> film_profile_;
  std::shared_ptr<FilmPrintProfileKernel> print_profile_;
  std::shared_ptr<FilmExpandKernel> expand_;
  std::shared_ptr<FilmPrintKernel> film_print_;
  std::shared_ptr<FilmSaturationKernel> film_saturation_;
  std::shared_ptr<ColorHeadKernel> color_head_;
  std::shared_ptr<VignetteKernel> vignette_;
  std::shared_ptr<FilmDamageKernel> film_damage_;
};

}  // namespace processor
}  // namespace morvalen
