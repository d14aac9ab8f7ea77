#pragma once

#include <memory>
#include <string>

#include "gpu/Kernel.h"

namespace morvalen {

// The mask that holds the glow back inside wide bright areas: "kernel_glowReveresedEdges" writes
// the complement of the highlights of its source into its destination, which a fast blur of the
// mask's radius then spreads in place. It runs on the process-wide default wait flag and the
// default library, whatever it is given.
class FilmBloomInverseMask : public Kernel {
public:
  FilmBloomInverseMask(const void* command_queue, float radius, const std::shared_ptr<TextureHolder>& source,
                       const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                       const std::string& library_path);
  ~FilmBloomInverseMask() override;

  void set_radius(float radius) { radius_ = radius; }
  float get_radius() const { return radius_; }

  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;

private:
  float radius_;
};

}  // namespace morvalen
