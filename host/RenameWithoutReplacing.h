#pragma once

#include <string>

namespace morvalen::host {

// Gives the file `from` the name `to` unless something (a file, a link, a folder) already lies
// there, in one step that no other process can come between. Returns 0, or the errno of the
// failure: EEXIST when `to` exists, which is then left as it was, as `from` is. Where the file
// system cannot rename without replacing (EINVAL), it is done by link_without_replacing.
int rename_without_replacing(const std::string& from, const std::string& to);

// The same by a hard link at `to`, which fails where anything lies there, and the removal of the
// name `from`. Returns 0 or the errno of the step that failed (when only the removal fails, the
// file has both names).
int link_without_replacing(const std::string& from, const std::string& to);

}  // namespace morvalen::host
