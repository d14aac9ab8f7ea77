#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/StateEnums.h"

namespace morvalen {
class ColorCheckerHolder;
}
namespace morvalen::common::profile {
class ProfileInfo;
}
namespace morvalen::platform {
class User;
}

// The catalogues of the render state: the display names of the numbered choices that a render
// state stores (each names list aligned index by index with the values beside it), the print
// stocks that a print-media reference may name, and the colour-checker charts.
namespace morvalen::Settings::Main {

namespace Expand::colorMode {
inline constexpr std::array<MVLN_BlendingMode, 2> list{MVLN_BlendingMode_Normal, MVLN_BlendingMode_Luma};
inline constexpr std::array<std::string_view, 2> names{"Normal", "Luma"};
}  // namespace Expand::colorMode

namespace Export {
inline constexpr std::array<CLutCubeOutput::Options::Resolution, 2> list{CLutCubeOutput::Options::Small,
                                                                         CLutCubeOutput::Options::Normal};
inline constexpr std::array<std::string_view, 2> names{"Small (17x17x17)", "Normal (33x33x33)"};
}  // namespace Export

namespace ColorChecker {
// The reference charts in the order of the colour-checker list: 140, 96 and 24 patches.
inline constexpr std::array<std::string_view, 3> names{"SG140, R0 (Vatro Lab)", "SG96, R0 (Vatro Lab)",
                                                       "CC24 Passport"};

// The three reference charts wrapped as colour tables, in the order of `names`.
class cc_list {
public:
  cc_list();

  std::vector<std::shared_ptr<ColorCheckerHolder>> checkers;
};
}  // namespace ColorChecker

namespace Print {

// One print stock that a print-media profile reference may name, with the settings that choosing
// it copies into the render state.
struct PrintProfile {
  std::string id;
  std::string caption;
  // The LUT file: empty for a print without one; a full path for a print shipped in the bundle;
  // the path relative to the user's storage folder for a print of the user's catalogue.
  std::string file;
  std::uint64_t id_hash = 0;  // the string hash of `id`, set when the print enters the list
  bool no_lut = false;
  bool compensate_paper = false;  // for the film record's `compensate_paper`
  bool normalize_film = false;    // for the film profile reference's `normalize`
  bool from_catalogue = false;
  bool cineon_print_space = false;  // for the print record's `cineon_print_space`
  bool in_user_storage = false;     // `file` is relative to the user's storage folder
};

// The process-wide print list (reached through SimpleSingleton): the built-in prints, "linear"
// first, optionally extended by the prints of the user's catalogue, which stand before the last
// built-in print. It has no lock: changing it must not overlap any other use.
class film_print_list {
public:
  // Holds the built-in prints.
  film_print_list();

  // Refills the list with the built-in prints.
  void reload();
  // Inserts a print of the user's catalogue before the last entry (appends to an empty list).
  void add(const common::profile::ProfileInfo& profile);
  // Refills the process-wide list (whichever list it is called on) with the built-in prints and
  // the prints of the user's print catalogue; a catalogue without prints changes nothing.
  void load(const platform::User& user);

  std::vector<PrintProfile> prints;
};

namespace detail {
// A built-in print as the list holds it: its hash set and, when it names a LUT file, that file
// resolved inside the bundle ("/Contents/Resources/mlut/" + file). None when that file is not
// readable.
std::optional<PrintProfile> listed_built_in(PrintProfile print);
}  // namespace detail

}  // namespace Print

}  // namespace morvalen::Settings::Main
