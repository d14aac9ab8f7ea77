/*
 * Advances the per-frame random motion of a render state and writes it into the state. Each call,
 * under a mutex, turns the impact sliders into symmetric curve ranges, updates or creates the
 * persistent curves, then draws one step from them for print exposure, contrast, colour head, gate
 * weave and film damage. Curves live across calls, so successive frames continue one motion unless
 * a setting changes.
 */
#include "processor/StateProcessor.h"

#include <algorithm>
#include <cmath>

namespace morvalen {

namespace {

float n(const states::Limits& slider) { return slider.get_normalized_value(); }

float next(const std::unique_ptr<RandomTimeCurve>& curve) { return curve->get_next_value(); }

// Gives an existing curve its settings (which restarts it only when they changed), or makes it.
void prepare(std::unique_ptr<RandomTimeCurve>& curve, float min, float max, float start_value, int period, int length,
             bool jitter) {
  // An existing curve keeps its start value; only range, shape and jitter are passed on.
  if (curve) {
    curve->set(min, max, period, length, jitter);
  } else {
    curve = std::make_unique<RandomTimeCurve>(min, max, start_value, period, length, jitter, RandomTimeCurve::Uniform);
  }
}

// An intensity in [0, 1]; NaN draws nothing.
float intensity_of(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }

}  // namespace

StateProcessor::StateProcessor() = default;
StateProcessor::~StateProcessor() = default;

void StateProcessor::process(State& state) {
  std::scoped_lock lock(mutex_);
  states::FilmUndula& undula = state.film_undula;
  states::GateWeave& weave = state.gate_weave;
  states::FilmDamage& damage = state.film_damage;

  // Each impact gives its curve a range of [−i, i]: a normalized impact of 0.3 lets exposure
  // wander between −0.3 and 0.3.
  const float ie = n(undula.exposure.impact);
  const float ic = n(undula.contrast.impact);
  const float ik = n(undula.color.impact);
  const float ix = n(weave.translate_curve_x.impact);
  const float iy = n(weave.translate_curve_y.impact);
  const float ir = n(weave.rotate.impact);

  prepare(exposure_undula_, -ie, ie, 0.0f, undula.period, undula.length, false);
  // Sized once, at the first call, to the number of damage types then present (at least one);
  // later calls reuse these curves.
  if (patch_frames_.empty()) patch_frames_.resize(std::max<std::size_t>(1, damage.get_damage_types().size()));
  for (auto& curve : patch_frames_)
    prepare(curve, -0.5f, 1.3f, 1.0f, damage.period, damage.length, damage.period_jitter);
  prepare(contrast_undula_, -ic, ic, 0.0f, undula.period, undula.length, false);
  prepare(yellow_undula_, -ik, ik, 0.0f, undula.period, undula.length, false);
  prepare(magenta_undula_, -ik, ik, 0.0f, undula.period, undula.length, false);
  prepare(cyan_undula_, -ik, ik, 0.0f, undula.period, undula.length, false);
  prepare(translate_x_weave_, -ix, ix, 0.0f, weave.period, weave.length, false);
  prepare(translate_y_weave_, -iy, iy, 0.0f, weave.period, weave.length, false);
  prepare(translate_angle_weave_, -ir, ir, 0.0f, weave.period, weave.length, false);

  const float u = undula.enabled ? n(undula.impact) : 0.0f;
  // Weave is also scaled by the output opacity; each factor is zero while its effect is off, which
  // flattens every curve value it multiplies.
  const float w = weave.enabled ? n(weave.impact) * n(state.output.opacity) : 0.0f;

  states::Print& print = state.print_options;
  // With print enabled the undulation offsets the user's values; with only undulation on it
  // replaces them; with both off the defaults return and these curves do not step.
  if (print.enabled) {
    print.exposure += next(exposure_undula_) * u;
    print.tonal_contrast.value += next(contrast_undula_) * u;
  } else if (undula.enabled) {
    print.exposure = next(exposure_undula_) * u;
    print.tonal_contrast.value = next(contrast_undula_) * u;
  } else {
    print.exposure = default_state.print_options.exposure;
    print.tonal_contrast.value = default_state.print_options.tonal_contrast.value;
  }

  states::ColorHead& head = print.color_head;
  if (head.enabled) {
    head.yellow.value += next(yellow_undula_) * u;
    head.magenta.value += next(magenta_undula_) * u;
    head.cyan.value += next(cyan_undula_) * u;
  } else if (undula.enabled) {
    head.yellow.value = next(yellow_undula_) * u;
    head.magenta.value = next(magenta_undula_) * u;
    head.cyan.value = next(cyan_undula_) * u;
  } else {
    head = default_state.print_options.color_head;
  }

  weave.translate_x = next(translate_x_weave_) * w;
  weave.translate_y = next(translate_y_weave_) * w;
  weave.angle = next(translate_angle_weave_) * w;
  // The zoom hides the largest displacement the curves can reach, not the current one.
  const float mx = translate_x_weave_->get_max();
  const float my = translate_y_weave_->get_max();
  const float mr = translate_angle_weave_->get_max();
  if (weave.auto_zoom && weave.enabled) {
    // Example: maxima 0.04, 0.01 and 0.1 rad give max(tan 0.1 ≈ 0.1, √0.04 = 0.2) = 0.2; with w =
    // 0.5 the scale is 1 / 1.1 ≈ 0.91.
    const float reach = std::max(std::fabs(std::tan(std::fabs(mr))), std::sqrt(std::max(std::fabs(mx), std::fabs(my))));
    weave.scale = 1.0f / (1.0f + w * reach);
  } else {
    weave.scale = 1.0f;
  }
  if (!weave.enabled) {
    weave.translate_x = 0.0f;
    weave.translate_y = 0.0f;
    weave.angle = 0.0f;
  }

  if (damage.enabled) {
    const float d = n(state.output.opacity);
    const std::size_t curves = patch_frames_.size();
    const auto& types = damage.get_damage_types();
    std::size_t i = 0;
    for (std::size_t k = 0; k < types.size(); ++k) {
      states::FilmDamage::DamageType entry = types[k];
      // A period below 2 gives full intensity without stepping a curve; otherwise a curve value of
      // 1.3 at opacity 0.5 gives 0.65, and a negative value gives 0.
      entry.intensity = damage.period < 2 ? 1.0f : intensity_of(next(patch_frames_[i % curves]) * d);
      damage.set_damage_type(entry);
      if (++i > curves) i = 0;
    }
  }
}

}  // namespace morvalen
