/*
 * Makes the inverse mask of the bloom. The base kernel runs the reversed-edges function with its
 * reversed flag set, then a fast blur of radius_ spreads the result in place in the destination.
 * The radius can change between runs through set_radius, and each process() reads it anew.
 */
#include "kernels/bloom/FilmBloomInverseMask.h"

#include "filters/FastBlur.h"
#include "kernels/bloom/BloomKernelNames.h"
#include "shaders/abi/kernels/bloom/GlowReversedEdges.h"

namespace morvalen {

namespace contract = shaders::abi::glow_reversed_edges;

FilmBloomInverseMask::FilmBloomInverseMask(const void* command_queue, float radius,
                                           const std::shared_ptr<TextureHolder>& source,
                                           const std::shared_ptr<TextureHolder>& destination, bool, const std::string&)
    : Kernel(command_queue, _invers_kernel, source, destination, Command::WAIT_UNTIL_COMPLETED, ""), radius_(radius) {
  setup_block = [](CommandEncoder& encoder) {
    encoder.set(true, contract::reversed);
    return CommandEncoder::Size{};
  };
}

FilmBloomInverseMask::~FilmBloomInverseMask() = default;

void FilmBloomInverseMask::process() {
  Kernel::process();
  // The blur takes the destination as both input and output, after the base pass has written it.
  FastBlur(get_command_queue(), get_destination(), get_destination(), radius_, get_wait_completed(), get_library_path())
      .process();
}

void FilmBloomInverseMask::process(const std::shared_ptr<TextureHolder>& source,
                                   const std::shared_ptr<TextureHolder>& destination) {
  Kernel::process(source, destination);
}

}  // namespace morvalen
