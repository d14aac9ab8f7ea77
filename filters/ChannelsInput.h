#pragma once

#include <memory>
#include <string>

#include "filters/ChannelsDesc.h"
#include "gpu/Kernel.h"

namespace morvalen {

namespace impl {
struct ChannelsInputImpl;
}

// Splits the source texture into single-channel planes through the transform: planes of one size
// in one read of the source ("image_to_channel_planes"), others with one dispatch per channel
// that has a plane ("image_to_one_channel"). The planes are this kernel's output:
// it has no destination. They are made on the first process() and kept while the source size
// and the scales stay the same.
class ChannelsInput : public Kernel {
public:
  ChannelsInput(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                const ChannelsDesc::Transform& transform, ChannelsDesc::Scales scales,
                const ChannelsDesc::Active& active, bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED,
                const std::string& library_path = "");
  ~ChannelsInput() override;

  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;
  // Keeps the planes only for a source of exactly the same width and height.
  void set_source(const std::shared_ptr<TextureHolder>& source) override;
  // Ignores its argument: the kernel has no destination.
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;
  virtual void set_transform(const ChannelsDesc::Transform& transform);
  virtual const ChannelsDesc::Transform& get_transform() const;

  // Keeps the planes only when every factor is unchanged.
  void set_scale(const ChannelsDesc::Scales& scales);
  // The planes; empty before the first process().
  const std::shared_ptr<ChannelsHolder>& get_channels() const;

private:
  std::shared_ptr<impl::ChannelsInputImpl> impl_;
};

}  // namespace morvalen
