#pragma once

#include <memory>
#include <string>

#include "common/StreamSpace.h"
#include "gpu/Kernel.h"

namespace morvalen {

// Converts a frame between a stream colour space and the working space
// ("kernel_stream_transform_ext"): direction 1 from the stream into the working space, 0 back.
// The space is copied (its LUT data is shared, not copied); its transform LUT comes from the
// stream-space cache at every run, and a space without one, or whose LUT cannot be built, binds
// the cache's 1 × 1 × 1 placeholder with the LUT flag off.
class StreamTransform : public Kernel {
public:
  StreamTransform(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                  const std::shared_ptr<TextureHolder>& destination, const _MVLN_StreamSpace_& space,
                  MVLN_TransformDirection direction, float impact, bool wait, const std::string& library_path);
  ~StreamTransform() override;

  void set_space(const _MVLN_StreamSpace_& space) { space_ = space; }
  void set_direction(MVLN_TransformDirection direction) { direction_ = direction; }
  void set_impact(float impact) { impact_ = impact; }
  const _MVLN_StreamSpace_& get_space() const { return space_; }
  MVLN_TransformDirection get_direction() const { return direction_; }
  float get_impact() const { return impact_; }

  void setup(CommandEncoder& encoder) override;

private:
  _MVLN_StreamSpace_ space_;
  MVLN_TransformDirection direction_;
  float impact_;
};

}  // namespace morvalen
