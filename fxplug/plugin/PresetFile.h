#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/Expected.h"

namespace morvalen::fxplug {

// The name of the preset file handed to the LUT-baking application:
// folder + "/" + application id + "_" + Unix time in seconds + ".mvpreset".
std::string preset_file_path(std::string_view folder, std::string_view app_id, std::int64_t unix_time);

// Writes `content` to a new preset file in `folder` (mode 0600) and returns its path. The file is
// created exclusively and never through a link: when the name of preset_file_path is taken (by
// an earlier file, someone else's file or a link), a fresh unique name of the form
// folder/<app id>_<time>_XXXXXX.mvpreset is used instead, and what lies under the taken name is
// left as it is. A file that cannot be written whole is removed again.
expected<std::string> write_preset_file(std::string_view folder, std::string_view app_id, std::int64_t unix_time,
                                        std::string_view content);

}  // namespace morvalen::fxplug
