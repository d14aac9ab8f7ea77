/*
 * Assembles the film-look chain of one frame from the state. build adds each included stage to the
 * filter in run order, and update_state later refreshes the stages' state and switches them on or
 * off. The stage slots link the two steps: build fills a slot only for an included stage, and
 * update_state fills none and touches only filled ones. So the include flags at construction bound
 * what any later update can enable. Several stages depend on more than one option group, such as
 * colour head on print or undula.
 */
#include "processor/Base.h"

#include "color/print/FilmPrintKernel.h"
#include "color/profile/ProfileKernels.h"
#include "color/stream/StreamTransform.h"
#include "common/SimpleSingleton.h"
#include "kernels/bloom/FilmBloomKernel.h"
#include "kernels/ca_reduction/CAReductionKernel.h"
#include "kernels/damage/FilmDamageKernel.h"
#include "kernels/grain/FilmGrainKernel.h"
#include "kernels/grain/ScanGrainKernel.h"
#include "kernels/halation/HalationKernel.h"
#include "kernels/look/ColorHeadKernel.h"
#include "kernels/look/FilmCompression.h"
#include "kernels/look/FilmExpandKernel.h"
#include "kernels/look/FilmSaturationKernel.h"
#include "kernels/look/SourceBoost.h"
#include "kernels/look/VignetteKernel.h"
#include "kernels/look/WBKernel.h"
#include "kernels/mixer/HalationBloomMixer.h"
#include "processor/CineonPrintSpace.h"
#include "state/State.h"

namespace morvalen::processor {

namespace {

// The second flag of Filter::add: recorded with a kernel item, read only for sub-filters. The
// reduced-resolution stages, the mixer and the grain stages join with it clear.
constexpr bool full_resolution = true;
constexpr bool own_resolution = false;

// Any stage of the look itself switched on; the input and output transforms run only then.
bool look_active(const State& state) {
  return state.input.ca_reduction.enabled || state.expand.enabled || state.print_options.enabled ||
         state.print_options.color_head.enabled || state.film.enabled || state.grain_options.enabled ||
         state.bloom_options.enabled || state.halation_options.enabled || state.vignette_options.enabled ||
         state.film_undula.enabled;
}

// The camera profile runs only for a camera input space whose camera options are enabled.
bool camera_active(const State& state) {
  return state.input.space.type == MVLN_StreamSpace_Type_Camera && state.input.camera.enabled;
}

}  // namespace

Base::Base(const void* command_queue, const State& state, bool /*reserved*/,
           const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination, bool wait,
           const std::string& library_path)
    : Filter(command_queue, source, destination, wait, library_path) {
  set_name("Base Filter");
  build(state, wait, library_path);
}

Base::~Base() = default;

void Base::build(const State& state, bool wait, const std::string& library_path) {
  const void* queue = get_command_queue();
  // Every state-driven stage is built the same way: no textures, the chain's flag and library.
  const auto make = [&]<typename Stage>(std::shared_ptr<Stage>& slot) {
    slot = std::make_shared<Stage>(queue, state, nullptr, nullptr, wait, library_path);
    return slot;
  };
  const auto transform = [&](std::shared_ptr<StreamTransform>& slot, const _MVLN_StreamSpace_& space,
                             MVLN_TransformDirection direction) {
    slot = std::make_shared<StreamTransform>(queue, nullptr, nullptr, space, direction, 1.0f, wait, library_path);
    return slot;
  };

  const bool input = state.input.include;
  const bool camera = input && state.input.camera.include;
  // Both transforms are built for camera input, but only the input one is added here. The output
  // one is added last so that it closes the chain.
  if (camera) {
    add(transform(input_transform_, state.input.space, MVLN_TransformDirection_Input), state.input.space_active,
        full_resolution);
    transform(output_transform_, state.input.space, MVLN_TransformDirection_Output);
  }
  if (input) {
    // Source boost is built for any included input but joins the chain only with camera input.
    make(source_boost_);
    if (camera) {
      add(source_boost_, true, full_resolution);
      add(make(camera_profile_), true, full_resolution);
    }
  }
  if (input && state.input.ca_reduction.include) add(make(ca_reduction_), true, own_resolution);
  if (input) add(make(white_balance_), true, full_resolution);

  // With both included, the mixer alone stands for halation and bloom, so at most one of the three
  // is built.
  if (state.halation_options.include && state.bloom_options.include) {
    add(make(mixer_), true, own_resolution);
  } else if (state.halation_options.include) {
    add(make(halation_), true, own_resolution);
  } else if (state.bloom_options.include) {
    add(make(bloom_), true, own_resolution);
  }
  if (state.film_compression.include) add(make(film_compression_), true, full_resolution);
  if (state.vignette_options.include) add(make(vignette_), true, full_resolution);
  // Both grain kernels join the chain. Only the one that matches the type gets a true flag: type 0
  // film grain, type 1 scan grain, the same rule update_state applies.
  if (state.grain_options.include) {
    add(make(film_grain_), state.grain_options.type == 0, own_resolution);
    add(make(scan_grain_), state.grain_options.type == 1, own_resolution);
  }
  if (state.print_options.include) add(make(film_print_), true, full_resolution);
  // Normalise is built only with the film profile and joins right before it. It gets a fixed false
  // in place of the state.
  if (state.film.include) {
    make(film_profile_);
    film_normalize_ = std::make_shared<FilmNormalizeKernel>(queue, nullptr, nullptr, false, wait, library_path);
    add(film_normalize_, true, full_resolution);
    add(film_profile_, true, full_resolution);
  }
  // Needs print and print media both included. The Cineon transform takes the shared Cineon print
  // space instead of a space from the state.
  if (state.print_options.include && state.print_options.print_media.include) {
    add(make(print_profile_), true, full_resolution);
    add(transform(cineon_transform_, SimpleSingleton<cineon_print_space>::Instance(), MVLN_TransformDirection_Input),
        false, full_resolution);
  }
  if (state.expand.include) add(make(expand_), true, full_resolution);
  // Colour head is built when either its own options or film undula are included.
  if (state.print_options.color_head.include || state.film_undula.include) {
    add(make(color_head_), false, full_resolution);
  }
  if (state.film_damage.include) add(make(film_damage_), true, full_resolution);
  if (state.print_options.include || state.film_undula.include) add(make(film_saturation_), true, full_resolution);
  // Exists only when the camera branch built it.
  if (output_transform_) add(output_transform_, state.output.space_active, full_resolution);
}

void Base::update_state(const State& state) {
  // Refresh a built stage's state copy; switch a built stage. Neither touches an empty slot.
  const auto refresh = [&state](const auto& stage) {
    if (stage) stage->update_state(state);
  };
  const auto enable = [this](const auto& stage, bool enabled) {
    // set_enable takes a Kernel pointer, so the stage's pointer is converted.
    if (stage) set_enable(std::shared_ptr<Kernel>(stage), enabled);
  };
  const bool look = look_active(state);
  const bool camera = camera_active(state);
  const bool print_or_undula = state.print_options.enabled || state.film_undula.enabled;

  // Both transforms need their own flag and at least one look stage. With every stage in
  // look_active off, they are switched off even when space_active is set.
  enable(input_transform_, state.input.space_active && look);
  refresh(film_compression_);
  enable(film_compression_, state.film_compression.enabled);
  refresh(source_boost_);
  // Outside camera input the camera profile's state is left as it is and the profile is only
  // switched off.
  if (camera) refresh(camera_profile_);
  enable(source_boost_, state.input.enabled);
  enable(camera_profile_, camera);
  refresh(ca_reduction_);
  enable(ca_reduction_, state.input.ca_reduction.enabled);
  refresh(white_balance_);
  enable(white_balance_, state.input.enabled);
  // When halation and bloom are both off, the mixer is left as it was.
  if (state.halation_options.enabled || state.bloom_options.enabled) {
    refresh(mixer_);
    enable(mixer_, true);
  }
  refresh(halation_);
  enable(halation_, state.halation_options.enabled);
  refresh(bloom_);
  enable(bloom_, state.bloom_options.enabled);
  refresh(vignette_);
  enable(vignette_, state.vignette_options.enabled);
  refresh(film_print_);
  enable(film_print_, print_or_undula);
  refresh(film_saturation_);
  enable(film_saturation_, print_or_undula);
  refresh(film_grain_);
  enable(film_grain_, state.grain_options.enabled && state.grain_options.type == 0);
  refresh(scan_grain_);
  enable(scan_grain_, state.grain_options.enabled && state.grain_options.type == 1);
  // The "linear" print media leaves the negative unnormalised unless the film profile runs.
  if (state.print_options.print_media.profile.id == "linear") {
    enable(film_normalize_, state.film.enabled);
  } else {
    // Here normalise follows the film profile's normalize setting while film or print is on. For
    // example, with normalize set, film off and print on, it still runs.
    enable(film_normalize_, state.film.profile.normalize && (state.film.enabled || state.print_options.enabled));
  }
  // The film profile is only ever built together with normalise, so this test means film was
  // included.
  if (film_profile_ && film_normalize_) {
    refresh(film_profile_);
    enable(film_profile_, state.film.enabled);
  }
  refresh(print_profile_);
  // The print profile runs only when the chosen print profile exists.
  enable(print_profile_, state.print_options.enabled && state.print_options.print_media.profile.is_exist);
  enable(cineon_transform_, state.print_options.enabled && state.print_options.cineon_print_space);
  refresh(color_head_);
  enable(color_head_, state.print_options.color_head.enabled || state.film_undula.enabled);
  refresh(film_damage_);
  enable(film_damage_, state.film_damage.enabled);
  refresh(expand_);
  enable(expand_, state.expand.enabled);
  enable(output_transform_, state.output.space_active && look);
}

}  // namespace morvalen::processor
