#pragma once

#include <string>

#include "src/camera/ProfileStorage.h"
#include "src/film/ProfileStorage.h"
#include "support/Harness.h"
#include "support/LutFile.h"

namespace morvalen::fuzz {

// Fills the profile databases of a storage folder: film profiles "kodak" and "fuji", camera
// profile "arri", and an empty print catalogue. No LUT file is made.
inline void write_profile_databases(const std::string& storage) {
  platform::film::ProfileStorage films(storage, false);
  for (const char* id : {"kodak", "fuji"}) {
    require(!films.add(test::catalogue_record("film", id), false), "the library takes a film profile", id);
  }
  camera::ProfileInfo camera;
  camera.id = "arri";
  camera.caption = "Arri";
  camera.revision = 1;
  camera.local_path = test::library_lut_path("camera", "arri", ".clut");
  camera.is_published = true;
  camera.vendor_id = "arri";
  camera.model_id = "alexa";
  camera.format_id = "open-gate";
  platform::camera::ProfileStorage cameras(storage, false);
  require(!cameras.add(camera, false), "the library takes a camera profile");
  platform::print::ProfileStorage prints(storage, false);
}

}  // namespace morvalen::fuzz
