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
// the write fails. The new file is removed whenever the write fails. A file larger than the
// file-size limit (ulimit -f) or than its file system holds fails naming that cause, once
// fail_writes_beyond_file_size_limit has been called.
Error write_output_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool replace);

// From here on, a write that would take a file past the process's file-size limit fails with
// EFBIG, as on a full disk, instead of ending the process by SIGXFSZ with the new file left
// behind. The signal is ignored for the whole process, all its threads; a program started by
// platform::posix::Task has its signals set back to their defaults.
void fail_writes_beyond_file_size_limit();

// From here on, SIGINT and SIGTERM no longer end the process at once: a thread of their own takes
// them, removes the new files that write_output_file has not yet renamed, and then ends the
// process by the same signal (its status is that of the signal: 130 for SIGINT, 143 for
// SIGTERM in a shell). Call it before any other thread starts: the threads started later inherit
// the blocked signals. When that thread cannot start, what std::thread threw passes on and the
// signals are left as they were.
void remove_temporaries_on_signals();

}  // namespace morvalen::host
