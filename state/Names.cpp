/*
 * Builds the process-wide catalogues: the colour-checker list from the three reference charts, and
 * the print list from the built-in prints plus those of the user's print catalogue. Built-ins pass
 * through `listed_built_in`, which hashes the id and drops any whose bundle LUT is unreadable;
 * catalogue prints are inserted before the last built-in. `load` refills the singleton list, not
 * the object it is called on.
 */
#include "state/Names.h"

#include "common/BundlePaths.h"
#include "common/Defaults.h"
#include "common/FileUtils.h"
#include "common/SimpleSingleton.h"
#include "common/StringHash.h"
#include "platform/User.h"
#include "state/CCPassport24.h"
#include "state/SgColorChecker.h"

namespace morvalen::Settings::Main {

namespace ColorChecker {

// Row and column counts go with each table (10×14, 8×12 and 4×6), in the same order as `names`.
cc_list::cc_list() {
  checkers.push_back(ColorCheckerHolder::Make(SGColorChecker140R0::color_map, 10, 14));
  checkers.push_back(ColorCheckerHolder::Make(SGColorChecker96R0::color_map, 8, 12));
  checkers.push_back(ColorCheckerHolder::Make(CCPassport24R0::color_map, 4, 6));
}

}  // namespace ColorChecker

namespace Print {

namespace {

// Passed to `platform::access` as the mode to test; a nonzero result counts as unreadable.
constexpr int readable = 4;

PrintProfile built_in(std::string id, std::string caption, bool compensate_paper, bool normalize_film,
                      bool cineon_print_space) {
  PrintProfile print;
  print.id = std::move(id);
  print.caption = std::move(caption);
  print.no_lut = true;
  print.compensate_paper = compensate_paper;
  print.normalize_film = normalize_film;
  print.cineon_print_space = cineon_print_space;
  print.in_user_storage = true;
  return print;
}

// The built-in prints in list order. "linear" comes first: its settings apply while the print
// stage is off.
std::vector<PrintProfile> built_in_prints() {
  return {
      built_in("linear", "Linear", false, true, false),
      built_in("cineon:film-log", "Cineon Film Log", true, false, true),
      built_in("kodak:endura-glossy:paper", "Kodak Endura Glossy Paper", false, false, false),
  };
}

}  // namespace

namespace detail {

std::optional<PrintProfile> listed_built_in(PrintProfile print) {
  print.id_hash = string_hash(print.id);
  // A print without a LUT keeps `file` as given; only one naming a file gets a bundle path and the
  // readability check.
  if (print.no_lut || print.file.empty()) return print;
  print.file = get_installation_path() + "/Contents/Resources/mlut/" + print.file;
  if (platform::access(print.file, readable)) return std::nullopt;
  return print;
}

}  // namespace detail

film_print_list::film_print_list() { reload(); }

void film_print_list::reload() {
  prints.clear();
  for (auto& print : built_in_prints()) {
    if (auto listed = detail::listed_built_in(std::move(print))) prints.push_back(std::move(*listed));
  }
}

void film_print_list::add(const common::profile::ProfileInfo& profile) {
  PrintProfile print;
  print.id = profile.id;
  print.caption = profile.caption;
  print.file = profile.local_path;
  print.id_hash = string_hash(print.id);
  print.no_lut = false;
  print.compensate_paper = true;
  print.normalize_film = false;
  print.from_catalogue = true;
  print.cineon_print_space = false;
  print.in_user_storage = true;
  if (prints.empty()) {
    prints.push_back(std::move(print));
  } else {
    // `end() - 1` keeps the last entry last, so each added print lands after earlier additions and
    // before it.
    prints.insert(prints.end() - 1, std::move(print));
  }
}

void film_print_list::load(const platform::User& user) {
  const auto& storage = user.get_print_profile_storage();
  const auto ids = storage.get_ids(0);
  // An empty catalogue returns before `reload`, so prints added earlier stay listed.
  if (ids.empty()) return;
  auto& list = SimpleSingleton<film_print_list>::Instance();
  list.reload();
  for (const auto& id : ids) {
    if (auto profile = storage.get_by_id(id, -1)) list.add(*profile);
  }
}

}  // namespace Print

}  // namespace morvalen::Settings::Main
