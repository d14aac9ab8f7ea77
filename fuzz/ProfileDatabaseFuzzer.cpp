// A database file opened by each read-only profile storage (camera, film, print) and listed,
// with every profile of the listings looked up.
//   - Reading never changes the file.
//   - A look-up that fails says so with 400 (a database failure) or 502 (no such profile).
#include <cstddef>
#include <cstdint>
#include <string>

#include "src/camera/ProfileStorage.h"
#include "src/film/ProfileStorage.h"
#include "support/Harness.h"
#include "support/TempDir.h"

namespace {

namespace fuzz = morvalen::fuzz;
namespace platform = morvalen::platform;

// Any look-up that succeeds passes. A failed one must carry code 400 or 502; any other code aborts
// the run through fuzz::require, with the error's message as detail.
template <class Found>
void require_known_failure(const morvalen::expected<Found>& found) {
  if (found) return;
  const int code = found.error().value();
  fuzz::require(code == 400 || code == 502, "a failed look-up answers 400 or 502", found.error().message());
}

// Walks vendors, then each vendor's models, then each model's profiles, and looks every listed
// profile up again by id and by format id. Afterwards each id from get_ids is looked up as well,
// so ids that the vendor and model listings never reach are checked too.
void list_cameras(const std::string& folder) {
  const platform::camera::ProfileStorage storage(folder, true);
  for (const auto& vendor : storage.get_vendors()) {
    for (const auto& model : storage.get_models(vendor.id)) {
      for (const auto& profile : storage.get_list(vendor.id, model.id, -1)) {
        require_known_failure(storage.get_by_id(profile.id, -1));
        require_known_failure(storage.get_by_format_id(profile.format_id, -1));
      }
    }
  }
  for (const auto& id : storage.get_ids()) require_known_failure(storage.get_by_id(id, -1));
}

// Takes the film storage by reference, so the print storage at the call below goes through the
// same walk. Each index from 0 to ids.size() - 1 is looked up both by index and by the id at that
// index.
void list_films(const platform::film::ProfileStorage& storage) {
  const auto ids = storage.get_ids();
  for (std::size_t index = 0; index < ids.size(); ++index) {
    const auto by_index = storage.get_by_index(static_cast<int>(index), -1);
    require_known_failure(by_index);
    require_known_failure(storage.get_by_id(ids[index], -1));
    // get_index is only called with a profile that was found, and its result, like
    // get_last_update's, is discarded: only that the call returns is tested.
    if (by_index) storage.get_index(*by_index);
  }
  storage.get_last_update();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One folder for the whole process, made on the first input; every input overwrites the three
  // files in it.
  static const morvalen::test::TempDir folder;
  const std::string_view bytes = fuzz::text_of(data, size);
  const char* names[] = {"camera_profile_1_3.db", "film_profiles_1_3.db", "print_profiles_1_3.db"};
  // The same bytes are written under all three database names, so each storage opens the input as
  // its own database.
  for (const char* name : names) fuzz::write_file(folder / name, bytes);

  list_cameras(folder.path());
  list_films(platform::film::ProfileStorage(folder.path(), true));
  list_films(platform::print::ProfileStorage(folder.path(), true));

  // Checked only after every storage is gone: the camera storage ends with list_cameras, and the
  // film and print temporaries end with their statements.
  for (const char* name : names) {
    fuzz::require(fuzz::read_file(folder / name) == bytes, "a read-only storage leaves its file as it was", name);
  }
  return 0;
}
