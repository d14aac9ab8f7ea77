/*
 * Names the kernels that a processor::Base or processor::Post holds, and reads a Filter's chain
 * back as named links for tests to compare. stages_of pairs each getter's kernel with a fixed
 * name, and a stage that was not built shows there as a null pointer. chain_of walks the filter's
 * items by index and names each one by pointer identity against that table. The templates pick the
 * table by overloading on the chain's type, so a chain needs a stages_of overload and, for
 * chain_of, must also bind to const Filter&.
 */
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "color/print/FilmPrintKernel.h"
#include "color/profile/ProfileKernels.h"
#include "color/stream/StreamTransform.h"
#include "gpu/Filter.h"
#include "kernels/bloom/FilmBloomKernel.h"
#include "kernels/ca_reduction/CAReductionKernel.h"
#include "kernels/damage/FilmDamageKernel.h"
#include "kernels/gate_weave/GateWeaveKernel.h"
#include "kernels/grain/FilmGrainKernel.h"
#include "kernels/grain/ScanGrainKernel.h"
#include "kernels/halation/HalationKernel.h"
#include "kernels/look/ColorHeadKernel.h"
#include "kernels/look/FilmCompression.h"
#include "kernels/look/FilmExpandKernel.h"
#include "kernels/look/FilmSaturationKernel.h"
#include "kernels/look/OutputBlendKernel.h"
#include "kernels/look/SourceBoost.h"
#include "kernels/look/VignetteKernel.h"
#include "kernels/look/WBKernel.h"
#include "kernels/mixer/HalationBloomMixer.h"
#include "kernels/overlay/ClippingColorsKernel.h"
#include "kernels/overlay/FalseColorsKernel.h"
#include "processor/Base.h"
#include "processor/Post.h"

// The items of a chain as the tests read them: each stage by its name, with its enabled flag.
namespace morvalen::test {

struct Link {
  std::string stage;
  bool enabled;

  // Defaulted equality compares the name and then the flag, so whole vectors of links can be
  // checked at once; the operator<< below gives failures readable text such as "bloom (off)".
  bool operator==(const Link&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Link& link) {
  return out << link.stage << (link.enabled ? " (on)" : " (off)");
}

using NamedStages = std::vector<std::pair<std::string, std::shared_ptr<Kernel>>>;

inline NamedStages stages_of(const processor::Base& base) {
  return {{"input transform", base.get_input_transform()},
          {"output transform", base.get_output_transform()},
          {"cineon transform", base.get_cineon_transform()},
          {"source boost", base.get_source_boost()},
          {"film compression", base.get_film_compression()},
          {"camera profile", base.get_camera_profile()},
          {"ca reduction", base.get_ca_reduction()},
          {"white balance", base.get_white_balance()},
          {"film grain", base.get_film_grain()},
          {"scan grain", base.get_scan_grain()},
          {"halation", base.get_halation()},
          {"bloom", base.get_bloom()},
          {"mixer", base.get_mixer()},
          {"film normalise", base.get_film_normalize()},
          {"film profile", base.get_film_profile()},
          {"print profile", base.get_print_profile()},
          {"expand", base.get_expand()},
          {"film print", base.get_film_print()},
          {"film saturation", base.get_film_saturation()},
          {"colour head", base.get_color_head()},
          {"vignette", base.get_vignette()},
          {"film damage", base.get_film_damage()}};
}

inline NamedStages stages_of(const processor::Post& post) {
  return {{"monitor input transform", post.get_monitor_input_transform()},
          {"monitor output transform", post.get_monitor_output_transform()},
          {"false colours", post.get_false_colors()},
          {"clipping colours", post.get_clipping_colors()},
          {"output blend", post.get_output_blend()},
          {"gate weave", post.get_gate_weave()}};
}

// The name of the stage that `kernel` is, or "unknown".
inline std::string stage_name(const NamedStages& stages, const std::shared_ptr<Kernel>& kernel) {
  // The first entry that holds the kernel wins, so the table's order decides the name when two
  // getters return the same kernel.
  for (const auto& [stage, held] : stages) {
    // The null check keeps a null item from matching a stage that was not built.
    if (held && held == kernel) return stage;
  }
  return "unknown";
}

// The chain's items in run order.
inline std::vector<Link> chain_of(const Filter& filter, const NamedStages& stages) {
  std::vector<Link> links;
  // There is no bound: the walk stops at the first index where get_item_at gives nothing, so the
  // items are taken to run without gaps from 0.
  for (int i = 0;; ++i) {
    const auto item = filter.get_item_at(i);
    if (!item) break;
    // An item that matches no stage is still listed, as unknown with its own flag, rather than
    // dropped.
    links.push_back({stage_name(stages, *item), filter.is_enable(i)});
  }
  return links;
}

template <typename Chain>
std::vector<Link> chain_of(const Chain& chain) {
  return chain_of(chain, stages_of(chain));
}

// The names of the stages that were built, whether or not they joined the chain.
template <typename Chain>
std::vector<std::string> built_stages(const Chain& chain) {
  std::vector<std::string> names;
  // The names come in the table's order, not in run order.
  for (const auto& [stage, kernel] : stages_of(chain)) {
    if (kernel) names.push_back(stage);
  }
  return names;
}

}  // namespace morvalen::test
