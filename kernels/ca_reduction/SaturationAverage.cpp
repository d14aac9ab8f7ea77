/*
 * Wraps the saturation-average compute function in MorphKernel, passing the window size and the
 * iteration count straight through. It adds no behaviour of its own.
 */
#include "kernels/ca_reduction/SaturationAverage.h"

#include "shaders/abi/kernels/ca_reduction/SaturationAverage.h"

namespace morvalen {

SaturationAverage::SaturationAverage(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                                     const std::shared_ptr<TextureHolder>& destination, std::size_t size,
                                     std::size_t iterations, bool wait_until_completed, const std::string& library_path)
    : MorphKernel(command_queue, shaders::abi::saturation_average::name, source, destination, size, iterations,
                  wait_until_completed, library_path) {}

// This form leaves source and destination empty, so the textures are given later through
// process(source, destination), as CAReductionKernel does with the reduced texture for both.
SaturationAverage::SaturationAverage(const void* command_queue, std::size_t size, std::size_t iterations,
                                     bool wait_until_completed, const std::string& library_path)
    : SaturationAverage(command_queue, nullptr, nullptr, size, iterations, wait_until_completed, library_path) {}

SaturationAverage::~SaturationAverage() = default;

}  // namespace morvalen
