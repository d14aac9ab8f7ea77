#pragma once

#include <string>

#include "src/profile/ProfileInfo.h"
#include "support/LutFile.h"

namespace morvalen::test {

// A film catalogue record whose LUT file lives at the usual place of the library.
inline common::profile::ProfileInfo film_record(const std::string& id, int revision, bool published = true,
                                                bool video = true) {
  common::profile::ProfileInfo p;
  p.id = id;
  p.caption = "caption " + id;
  p.author = "author";
  p.maintainer = "maintainer";
  p.url = "https://example.invalid/" + id;
  p.file_size = 1234;
  p.revision = revision;
  p.datetime = 1700000000;
  p.local_path = library_lut_path("film", id, ".mlut");
  p.is_published = published;
  p.is_video_enabled = video;
  p.expand_mode = 1;
  p.expand_impact = 0.25f;
  p.color_type = 2;
  p.film_type = 3;
  return p;
}

}  // namespace morvalen::test
