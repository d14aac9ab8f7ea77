#pragma once

#include <array>
#include <memory>
#include <string>

#include "gpu/Kernel.h"

namespace morvalen {

class MemoryHolder;

// A perspective warp given by four corner offsets: the unit square's corners move inwards by
// the offsets, and "kernel_warp" draws the source through the matrix that maps the square onto
// the moved corners, into a temporary texture that a pass then copies into the destination (so
// the source and the destination may be the same texture).
class WarpKernel : public Kernel {
public:
  struct Point {
    float x = 0.0f;
    float y = 0.0f;
  };

  struct Options {
    // Offsets of the corners (0, 1), (1, 1), (1, 0) and (0, 0), in this order; positive values
    // move a corner towards the inside of the square.
    std::array<Point, 4> corners{};

    // The 3 × 3 matrix M that maps each unit-square corner (x, y, 1) to its moved corner up to
    // the homogeneous factor, as nine floats column by column (M00, M10, M20, M01, ...).
    // With `enabled` false, or when three moved corners lie on one line, the identity.
    void get_warp_matrix(float* out, bool enabled) const;
  };

  WarpKernel(const void* command_queue, const Options& options, const std::shared_ptr<TextureHolder>& source,
             const std::shared_ptr<TextureHolder>& destination,
             bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~WarpKernel() override;

  // Stores the options and uploads their matrix into a new 36-byte buffer.
  void update(const Options& options);
  const Options& get_options() const { return options_; }
  const std::shared_ptr<MemoryHolder>& get_matrix() const { return matrix_; }

  // Does nothing without a destination.
  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

private:
  Options options_;
  std::shared_ptr<MemoryHolder> matrix_;
};

static_assert(sizeof(WarpKernel::Options) == 8 * sizeof(float));

}  // namespace morvalen
