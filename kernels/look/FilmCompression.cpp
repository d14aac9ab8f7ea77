/*
 * Runs the film compression stage from the stage's own copy of the film-compression record. The
 * copy is taken at construction and replaced whole by update_state. setup binds only that copy, so
 * a new state reaches the function only after update_state has been called.
 */
#include "kernels/look/FilmCompression.h"

#include "gpu/CommandEncoder.h"
#include "shaders/abi/kernels/look/FilmCompression.h"
#include "state/State.h"

namespace morvalen {

namespace abi = shaders::abi::film_compression;

namespace {
// The stage's function name, made at start-up.
const std::string _kernel_clut_normalize = abi::name;
}  // namespace

FilmCompression::FilmCompression(const void* command_queue, const State& state,
                                 const std::shared_ptr<TextureHolder>& source,
                                 const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                                 const std::string& library_path)
    : Kernel(command_queue, _kernel_clut_normalize, source, destination, wait_until_completed, library_path),
      film_compression_(state.film_compression) {}

FilmCompression::~FilmCompression() = default;

void FilmCompression::update_state(const State& state) { film_compression_ = state.film_compression; }

void FilmCompression::setup(CommandEncoder& encoder) {
  encoder.set(film_compression_.impact.get_normalized_value(), abi::impact);
  encoder.set(film_compression_.range.get_normalized_value(), abi::range);
  // The white point is bound as its raw value over 100, not normalised: 95 becomes 0.95.
  encoder.set(film_compression_.white_point.value / 100.0f, abi::white_point);
  encoder.set(film_compression_.color_density.get_normalized_value(), abi::color_density);
}

}  // namespace morvalen
