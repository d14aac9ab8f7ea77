/*
 * Binds the grain generator's options and a fresh seed for each dispatch. The function name, 8-bit
 * or not, is chosen once at construction from options.is_8bit, so update_options cannot switch it.
 */
#include "kernels/grain/FilmGrainGenerator.h"

#include "kernels/grain/GrainRandom.h"
#include "shaders/abi/kernels/grain/FilmGrainGenerator.h"

namespace morvalen {

namespace contract = shaders::abi::film_grain_generator;

FilmGrainGenerator::FilmGrainGenerator(const void* command_queue, const Options& options,
                                       const std::shared_ptr<TextureHolder>& source,
                                       const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                                       const std::string& library_path)
    : Kernel(command_queue, options.is_8bit ? contract::name_8bit : contract::name, source, destination,
             wait_until_completed, library_path),
      options_(options) {}

FilmGrainGenerator::~FilmGrainGenerator() = default;

void FilmGrainGenerator::update_options(const Options& options) { options_ = options; }

void FilmGrainGenerator::setup(CommandEncoder& encoder) {
  encoder.set(options_.option_a, contract::option_a);
  encoder.set(options_.cluster_size, contract::cluster_size);
  encoder.set(options_.scale, contract::scale);
  encoder.set(options_.option_b, contract::option_b);
  encoder.set(options_.color, contract::color);
  encoder.set(options_.rotation, contract::rotation);
  // A new draw on each setup call, so every dispatch gets a different seed.
  encoder.set(film_grain_random().draw(), contract::seed);
}

}  // namespace morvalen
