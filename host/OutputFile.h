#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Error.h"

namespace morvalen::host {

// Writes `bytes` to `path` through a new file of a fresh name beside it that is renamed over
// the target, so a failure never leaves half a file under the target's name, and no file or link
// that already lies beside it is written through. The new file's name is the target's with six
// random characters added, shortened where needed to fit the folder's name limit. The file gets
// the mode a new file gets. While it is written, SIGINT or SIGTERM removes it (see
// remove_temporaries_on_signals). Without `replace`, whatever lies at `path` when the file is
// renamed (made after the outputs were checked, by another program or another run) is kept and
// the write fails. The new file is removed whenever the write fails.
Error write_output_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool replace);

// From here on, SIGINT and SIGTERM no longer end the process at once: a thread of their own takes
// them, removes the new files that write_output_file has not yet renamed, and then ends the
// process by the same signal (its status is that of the signal: 130 for SIGINT, 143 for
// SIGTERM in a shell). Call it before any other thread starts: the threads started later inherit
// the blocked signals. When that thread cannot start, what std::thread threw passes on and the
// signals are left as they were.
void remove_temporaries_on_signals();

}  // namespace morvalen::host
