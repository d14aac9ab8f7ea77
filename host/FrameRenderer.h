#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fxplug/sdk/Data.h"
#include "host/Driver.h"
#include "host/FramePlan.h"
#include "host/ImageFiles.h"

namespace morvalen::host {

struct RenderSettings {
  unsigned threads = 1;
  OutputFormat format = OutputFormat::png;
  // When set, every frame renders with this plug-in state instead of the effect's state at its
  // time.
  sdk::DataRef fixed_state;
  // Where the progress line goes; none for quiet.
  std::FILE* progress = nullptr;
  // The memory the frames in flight may take together (see MemoryBudget).
  std::uint64_t memory_budget = std::uint64_t{4} << 30;
  // Whether a frame replaces what lies at its output's name when it is written (-y); without
  // it, a file made there after the outputs were checked is kept and the frame fails.
  bool overwrite = false;
};

// The first frame, in frame order, that could not be rendered or written.
struct FrameFailure {
  FrameJob job;
  std::string reason;
};

// Renders the frames through the driver's effect instance on `threads` host threads. One more
// than half of them, rounded up (at most all), each decode, render and encode a frame, with as
// many frames in the effect at once as half of the threads, rounded up; the others compress bands
// of the frames being encoded. The calling thread writes the encoded frames to their outputs in
// frame order. The effect's state of each frame is asked in frame
// order (frame i at i/24 s), so its random motion runs frame by frame whatever the threads do.
// At a failure no later frame is written; every earlier one is. The frames in flight are
// bounded by twice the threads, and by the memory budget: a frame's cost is taken from it
// before the frame is decoded (fewer large frames render at once), and a frame whose cost alone
// exceeds the budget fails with its size, its need and the budget.
std::optional<FrameFailure> render_frames(Driver& driver, const std::vector<FrameJob>& jobs,
                                          const RenderSettings& settings);

// The size of the built-in test frame.
inline constexpr std::size_t test_frame_width = 1920;
inline constexpr std::size_t test_frame_height = 1080;

}  // namespace morvalen::host
