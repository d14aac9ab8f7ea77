#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/CommandLine.h"

namespace morvalen::host {

// One frame of a run: where it comes from and where it goes.
struct FrameJob {
  std::int64_t number = 0;  // the sequence number of its input, else its place from 1
  std::string input;        // empty: the built-in test frame
  std::string output;
};

// The frames of a run in order, and what the user should know before they render.
struct FramePlan {
  std::vector<FrameJob> jobs;
  std::vector<std::string> notes;  // e.g. a sequence that stops at a gap with frames after it
};

// Why a run cannot start, and with which exit status.
struct PlanError {
  int status = 2;
  std::string message;
};

// The frames of a command line, in order. A numbered input runs from --start (else the first of
// 0 and 1 that exists) to --end (else up to the last file in a row, with a note when later
// files exist past the gap); with --end, a missing file fails when its frame comes. Paths
// without a number field have each "%%" read as "%". Refused before anything renders: several
// frames without a numbered output, two frames with one output, an output that is an input
// under any spelling (its folder reached by another path or link, or the same file through a
// hard or symbolic link; -y never allows it), an output folder that is missing or cannot be
// written, an output that is a folder, (without -y) an output that exists, and an --end before
// the first number of a sequence (a usage error). The --state document counts as an input.
std::optional<FramePlan> plan_frames(const CommandLine& line, PlanError& error);

}  // namespace morvalen::host
