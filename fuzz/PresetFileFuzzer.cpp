// The preset file as the LUT-baking application hands it over: `State::restore` into a state that
// holds something in every member, then, when the document was read, `store` and restore again,
// against a user library with two film profiles (one with its LUT file) and one camera profile.
//   - A document that cannot be read fails with 400 and changes nothing.
//   - A document that was read stores a document that restores and stores the same again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "common/StreamInput.h"
#include "platform/User.h"
#include "state/StateStream.h"
#include "support/Harness.h"
#include "support/LutFile.h"
#include "support/ProfileLibrary.h"
#include "support/RandomState.h"
#include "support/StateFields.h"
#include "support/TempHome.h"

namespace {

using morvalen::State;
namespace fuzz = morvalen::fuzz;
namespace test = morvalen::test;

constexpr const char* app_id = "com.example.morvalen.fuzz";

struct Library {
  Library() {
    const std::string storage = home.data_home() + "/" + app_id;
    std::filesystem::create_directories(storage);
    fuzz::write_profile_databases(storage);
    test::touch_lut(storage, test::catalogue_record("film", "kodak").local_path);
    user = std::make_shared<morvalen::platform::User>(app_id, 14);
  }

  test::TempHome home;
  std::shared_ptr<morvalen::platform::User> user;
  std::shared_ptr<morvalen::processor::StreamInput> list = std::make_shared<morvalen::fxplug::StreamInput>();
};

Library& library() {
  static Library made;
  return made;
}

const State& target() {
  static const State state = [] {
    test::RandomState random(2609);
    return random.make({.special_floats = false, .any_bytes = false});
  }();
  return state;
}

// Whether the document is one the state reader takes, asked of the reader itself.
bool readable(const std::string& text) {
  try {
    State probe;
    std::istringstream in(text);
    morvalen::states::JsonInputArchive archive(in);
    archive(probe);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string stored(const State& state) {
  std::ostringstream out;
  // A reference that does not resolve is reported, and the preset is stored all the same.
  morvalen::ignore_error(state.store(out, *library().user));
  fuzz::require(!out.str().empty(), "a restored state stores a document");
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Library& lib = library();
  const std::string text(fuzz::text_of(data, size));
  State state = target();
  static const auto before = test::field_map(target());
  std::istringstream in(text);
  const morvalen::Error restored = state.restore(in, *lib.user, lib.list);
  if (!readable(text)) {
    fuzz::require(restored.value() == 400, "an unreadable preset fails with 400", restored.message());
    fuzz::require(test::field_map(state) == before, "an unreadable preset changes nothing");
    return 0;
  }

  const std::string first = stored(state);
  State again;
  std::istringstream first_in(first);
  fuzz::require(readable(first), "a stored preset reads back", first);
  // It was read above; only the re-resolution of its references may fail, as for the first.
  morvalen::ignore_error(again.restore(first_in, *lib.user, lib.list));
  const std::string second = stored(again);
  fuzz::require(first == second, "a preset restored from a stored one stores the same", first + "\n----\n" + second);
  return 0;
}
