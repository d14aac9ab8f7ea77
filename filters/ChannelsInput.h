#pragma once

#include <memory>
#include <string>

#include "filters/ChannelsDesc.h"
#include "gpu/Kernel.h"

namespace morvalen {

namespace impl {
struct ChannelsInputImpl;
}

// Splits the source texture into single-channel planes ("image_to_one_channel", one dispatch
// per channel that has a plane), through the transform. The planes are this kernel's output:
// it has no destination. They are made on the first process() and kept while the source size
// and the scales stay the same.
class ChannelsInput : public Kernel {
public:
  ChannelsInput(void const* command_queue, std::shared_ptr<TextureHolder> const& source,
                ChannelsDesc::Transform const& transform, ChannelsDesc::Scales scales,
                ChannelsDesc::Active const& active, bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED,
                std::string const& library_path = "");
  ~ChannelsInput() override;

  void process() override;
  void process(std::shared_ptr<TextureHolder> const& source, std::shared_ptr<TextureHolder> const& destination) override;
  // Keeps the planes only for a source of exactly the same width and height.
  void set_source(std::shared_ptr<TextureHolder> const& source) override;
  // Ignores its argument: the kernel has no destination.
  void set_destination(std::shared_ptr<TextureHolder> const& destination) override;
  virtual void set_transform(ChannelsDesc::Transform const& transform);
  virtual ChannelsDesc::Transform const& get_transform() const;

  // Keeps the planes only when every factor is unchanged.
  void set_scale(ChannelsDesc::Scales const& scales);
  // The planes; empty before the first process().
  std::shared_ptr<ChannelsHolder> const& get_channels() const;

private:
  std::shared_ptr<impl::ChannelsInputImpl> impl_;
};

}  // namespace morvalen
