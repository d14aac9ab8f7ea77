#pragma once

#include <string>

namespace morvalen::profile {

// Whether a record's `local_path`, joined to the storage folder as storage folder + local_path,
// names something inside that folder: it begins with "/" (or is empty) and has no ".." component.
// Anything else (a ".." step, or a name that would extend the folder's own last component into a
// sibling) must never be opened.
bool local_path_stays_inside(const std::string& local_path);

}  // namespace morvalen::profile
