// An effect's preset list document read into a list that holds the bundle's presets. The first
// byte picks the list (film undula or gate weave), the rest is the document.
//   - A document that cannot be read fails with 400 and leaves the list empty.
//   - A list that was read finds each of its presets by id, and writes a document that reads back
//     to the same document.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/StringHash.h"
#include "fxplug/presets/PresetLists.h"
#include "state/StateStream.h"
#include "support/Harness.h"

namespace {

namespace fuzz = morvalen::fuzz;
namespace detail = morvalen::states::detail;

template <class List>
std::string written(const List& list) {
  std::ostringstream out;
  {
    cereal::JSONOutputArchive archive(out, morvalen::states::json_archive_options());
    archive(cereal::make_nvp(List::list_group, list));
  }
  return out.str();
}

template <class List>
void read_list(const std::string& text, const List& bundle) {
  List list = bundle;
  std::istringstream in(text);
  if (const morvalen::Error error = detail::read_profile_list(in, list)) {
    fuzz::require(error.value() == 400, "an unreadable preset list fails with 400", error.message());
    fuzz::require(list.profiles.empty() && list.default_id.empty() && list.index_.empty(),
                  "an unreadable preset list leaves the list empty");
    return;
  }
  for (const auto& preset : list.profiles) {
    const auto found = list.find_profile(preset.id);
    fuzz::require(found && morvalen::string_hash(found->id) == morvalen::string_hash(preset.id),
                  "every preset of a list is found by its id", preset.id);
  }
  const std::string first = written(list);
  List again;
  std::istringstream first_in(first);
  const morvalen::Error reread = detail::read_profile_list(first_in, again);
  fuzz::require(!reread, "a written preset list reads back", reread.message() + "\n" + first);
  const std::string second = written(again);
  fuzz::require(first == second, "a preset list read back writes the same document", first + "\n----\n" + second);
}

// The list as the bundle's file gives it.
template <class List>
const List& bundle_list() {
  static const List list = [] {
    List loaded;
    const std::string path = std::string(MORVALEN_SOURCE_DIR) + "/fxplug/presets/" + List::list_name + "/index_" +
                             List::list_group + ".json";
    fuzz::require(!detail::load_profile_list(path, loaded), "the bundle's preset list loads", path);
    return loaded;
  }();
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(fuzz::text_of(data + 1, size - 1));
  if (data[0] % 2 == 0) {
    read_list(text, bundle_list<morvalen::states::FilmUndulaProfileList>());
  } else {
    read_list(text, bundle_list<morvalen::states::GateWeaveProfileList>());
  }
  return 0;
}
