#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "gpu/Kernel.h"

namespace morvalen {

// A separable neighbourhood operation run `iterations` times: each iteration is a horizontal
// pass into an rgba16float intermediate texture of the destination's size, then a vertical pass
// into the destination; later iterations start from the destination. The window spans `size`
// texels on each side of the centre. The source and the destination may be the same texture.
class MorphKernel : public Kernel {
public:
  MorphKernel(const void* command_queue, const std::string& kernel_name, const std::shared_ptr<TextureHolder>& source,
              const std::shared_ptr<TextureHolder>& destination, std::size_t size, std::size_t iterations,
              bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~MorphKernel() override;

  void set_size(std::size_t size);
  void set_iterations(std::size_t iterations);

  // Dispatches nothing with 0 iterations; throws std::runtime_error without a source or a
  // destination.
  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

private:
  std::size_t size_;
  std::size_t iterations_;
};

// The maximum over the window ("kernel_dilate").
class DilateKernel : public MorphKernel {
public:
  DilateKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination, std::size_t size, std::size_t iterations,
               bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  DilateKernel(const void* command_queue, std::size_t size, std::size_t iterations,
               bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~DilateKernel() override;
};

// The minimum over the window ("kernel_erode").
class ErodeKernel : public MorphKernel {
public:
  ErodeKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
              const std::shared_ptr<TextureHolder>& destination, std::size_t size, std::size_t iterations,
              bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ErodeKernel(const void* command_queue, std::size_t size, std::size_t iterations,
              bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~ErodeKernel() override;
};

}  // namespace morvalen
