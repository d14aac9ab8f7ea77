// A plug-in state blob on the plug-in's render road, through the in-process host, on small frames
// of several shapes: wider and taller than several compute blocks, and a single pixel. The first
// byte chooses the road and the frame; the rest is the blob.
//   - Road "mask": the blob as the host hands it back, with every stage the suite's include mask
//     builds switched on; the host renders it as the video editor does (a blob that does not read
//     is refused with a result code).
//   - Road "every stage": the blob's settings with every stage of the film-look chain built and
//     switched on, rendered by the plug-in's render function without the mask.
// Properties: every render returns (a result code or an exception of the road, never a crash); a
// frame rendered from finite texels holds only finite texels; every command queue is back in
// the pool afterwards.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "fxplug/effects/PluginState.h"
#include "fxplug/plugin/RenderImages.h"
#include "fxplug/sdk/Data.h"
#include "host/Driver.h"
#include "host/TestFrame.h"
#include "host/Tiles.h"
#include "support/FreeQueues.h"
#include "support/Harness.h"
#include "support/PipelineStates.h"
#include "support/TempHome.h"

namespace {

namespace fuzz = morvalen::fuzz;
namespace host = morvalen::host;
namespace sdk = morvalen::fxplug::sdk;
using morvalen::State;
using morvalen::fxplug::PluginState;

struct Shape {
  std::size_t width;
  std::size_t height;
};

// Several 128-column blocks wide, several blocks tall, one pixel, and a frame that ends inside
// its second block both ways.
constexpr Shape shapes[] = {{520, 12}, {12, 520}, {1, 1}, {130, 9}};

// The first byte: bit 0 the road, bits 1-2 the shape, bit 3 whether the input holds non-finite
// texels, bits 4-7 the frame number.
struct Choice {
  bool every_stage;
  Shape shape;
  bool special_input;
  std::int64_t frame;

  explicit Choice(std::uint8_t byte)
      : every_stage((byte & 1) != 0),
        shape(shapes[(byte >> 1) & 3]),
        special_input((byte & 8) != 0),
        frame(byte >> 4) {}
};

// Every stage the suite's include mask builds, switched on; film damage and clipping colours are
// built only when the state includes them, so they are included here.
void switch_masked_stages_on(State& state) {
  state.print_options.enabled = true;
  state.print_options.color_head.enabled = true;
  state.film_undula.enabled = true;
  state.gate_weave.enabled = true;
  state.film_damage.include = state.film_damage.enabled = true;
  state.output.clipping_colors.include = state.output.clipping_colors.enabled = true;
}

// The grain is drawn at the size its canvas implies for the frame: a canvas of another shape than
// the frame draws the grain at up to the texture limit (about 50 million texels for a 520×12
// frame with the default canvas), which takes tens of seconds when instrumented. A canvas of at
// most four times the frame each way keeps the grain within 16 frames' texels and still reaches
// every grain function; canvases that are not finite or not positive stay as the input has them.
void bound_grain_canvas(State& state, const Shape& shape) {
  auto& canvas = state.grain_options.canvas_size;
  const auto bound = [](float& extent, std::size_t frame_extent) {
    const float most = 4.0f * static_cast<float>(frame_extent);
    if (std::isfinite(extent) && extent > most) extent = most;
  };
  bound(canvas.width, shape.width);
  bound(canvas.height, shape.height);
}

std::vector<float> input_texels(const Choice& choice) {
  std::vector<float> texels = host::make_test_frame(choice.shape.width, choice.shape.height);
  if (choice.special_input) {
    constexpr float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  3.0e38f,
                                  -3.0e38f,
                                  -1.0f};
    for (std::size_t i = 0; i < texels.size(); i += 7) texels[i] = specials[(i / 7) % std::size(specials)];
  }
  return texels;
}

bool all_finite(const std::vector<float>& texels) {
  for (const float texel : texels) {
    if (!std::isfinite(texel)) return false;
  }
  return true;
}

std::string written(const PluginState& state) {
  sdk::DataRef blob;
  fuzz::require(state.write_to_buffer(blob) && blob != nullptr, "a state that was read can be written");
  return std::string(blob->view());
}

struct Host {
  morvalen::test::TempHome home;
  host::Driver driver;
  std::size_t pool_size = morvalen::test::free_queues();
};

Host& the_host() {
  static Host* host = new Host;
  return *host;
}

// Renders on the chosen road; whether a frame was rendered.
bool render_on_road(Host& host, const Choice& choice, const sdk::DataRef& blob, const sdk::FxImageTile& source,
                    const sdk::FxImageTile& destination) {
  const sdk::CMTime time = sdk::make_time(choice.frame, 24);
  PluginState state;
  bool read = true;
  try {
    state.read_from_buffer(blob.get());
  } catch (const cereal::Exception&) {
    read = false;
  }

  if (!choice.every_stage) {
    sdk::DataRef handed = blob;
    if (read) {
      switch_masked_stages_on(state);
      bound_grain_canvas(state, choice.shape);
      const std::string document = written(state);
      handed = sdk::Data::with_bytes(document.data(), document.size());
    }
    const auto rendered = host.driver.render(source, destination, handed, time);
    fuzz::require(read || !rendered, "a blob that does not read is refused");
    if (!rendered) fuzz::require(rendered.error().code != 0, "a refused render gives a result code");
    return rendered.has_value();
  }

  if (!read) return false;
  morvalen::test::switch_every_stage_on(state);
  bound_grain_canvas(state, choice.shape);
  try {
    morvalen::fxplug::render_film(state, source, destination, std::chrono::milliseconds(0));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Renders the chosen road, shape and blob; whether a frame was rendered.
bool render(const Choice& choice, const sdk::DataRef& blob) {
  const std::vector<float> input = input_texels(choice);
  const sdk::FxImageTile source = host::make_tile(choice.shape.width, choice.shape.height, input);
  const sdk::FxImageTile destination = host::make_tile(choice.shape.width, choice.shape.height);
  const bool rendered = render_on_road(the_host(), choice, blob, source, destination);
  if (rendered && !choice.special_input) {
    fuzz::require(all_finite(host::read_tile(destination)), "a frame rendered from finite texels is finite");
  }
  return rendered;
}

}  // namespace

// The first render with every stage on makes the process-wide resources of the stages (random
// engines, legend and patch images) and takes seconds: it is done here, before the first input
// and outside its time limit.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  PluginState state;
  const std::string document = written(state);
  const sdk::DataRef blob = sdk::Data::with_bytes(document.data(), document.size());
  for (const std::uint8_t byte : {0x00, 0x01}) render(Choice(byte), blob);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Choice choice(data[0]);
  render(choice, sdk::Data::with_bytes(data + 1, size - 1));
  fuzz::require(morvalen::test::free_queues() == the_host().pool_size, "every command queue is back in the pool");
  return 0;
}
