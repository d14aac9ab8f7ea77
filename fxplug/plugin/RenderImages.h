#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "fxplug/sdk/ImageTile.h"

namespace morvalen {
class State;
}

// The images of one render on the plug-in's render road.
namespace morvalen::fxplug {

// What makes a source and destination tile unusable for a render, as a description for the
// host; nothing when they can be rendered. Each must live on its device as a 2D RGBA 16-bit or
// 32-bit float texture of the size of its pixel bounds, not empty, and the destination must have
// the size of the source (the effect never changes the output size).
std::optional<std::string> find_image_problem(const sdk::FxImageTile& source, const sdk::FxImageTile& destination);

// Renders `state` (include mask applied) from the source tile into the destination tile: one
// film-look pipeline on a command queue borrowed from the source's device for this frame,
// complete when this returns. When every queue of the device is lent out it waits up to
// `queue_wait` for one. Failures are thrown, that of a compute function of the frame too (the
// exception it threw); the queue is handed back in every case.
void render_film(const State& state, const sdk::FxImageTile& source, const sdk::FxImageTile& destination,
                 std::chrono::milliseconds queue_wait);

}  // namespace morvalen::fxplug
