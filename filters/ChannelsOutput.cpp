#include "filters/ChannelsOutput.h"

#include "filters/ChannelTransformBinding.h"
#include "filters/ChannelsHolder.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/filters/OneChannelToImage.h"

namespace morvalen {

namespace impl {

struct ChannelsOutputImpl {
  std::shared_ptr<ChannelsHolder> channels;
  ChannelsDesc::Transform transform;
  std::shared_ptr<TextureHolder> first_image;
};

}  // namespace impl

namespace {
namespace contract = shaders::abi::one_channel_to_image;
}  // namespace

ChannelsOutput::ChannelsOutput(const void* command_queue, const std::shared_ptr<TextureHolder>& destination,
                               const std::shared_ptr<ChannelsHolder>& channels,
                               const ChannelsDesc::Transform& transform, bool wait_until_completed,
                               const std::string& library_path)
    : Kernel(command_queue, contract::name, nullptr, destination, wait_until_completed, library_path),
      impl_(std::make_shared<impl::ChannelsOutputImpl>(impl::ChannelsOutputImpl{channels, transform, nullptr})) {}

ChannelsOutput::~ChannelsOutput() = default;

void ChannelsOutput::process() {
  const std::shared_ptr<TextureHolder>& destination = get_destination();
  if (!impl_->channels || !destination) return;
  ChannelsHolder& channels = *impl_->channels;
  const ChannelsDesc::Transform& transform = impl_->transform;
  std::shared_ptr<TextureHolder> image = impl_->first_image ? impl_->first_image : destination;
  for (int c = 0; c < static_cast<int>(channels.size()); ++c) {
    if (!channels.at(c)) continue;
    execute([&](CommandEncoder& encoder) {
      encoder.set(image, contract::image);
      encoder.set(destination, contract::destination);
      encoder.set(channels.at(c), contract::plane);
      encoder.set(static_cast<int>(channels.get_width(c)), contract::width);
      encoder.set(static_cast<int>(channels.get_height(c)), contract::height);
      encoder.set(c, contract::channel);
      bind_channel_transform(encoder, transform, c, transform.output_enabled, contract::transform);
      return CommandEncoder::Size{destination->get_width(), destination->get_height(), destination->get_depth()};
    });
    image = destination;
  }
}

void ChannelsOutput::process(const std::shared_ptr<TextureHolder>& source,
                             const std::shared_ptr<TextureHolder>& destination) {
  Kernel::process(source, destination);
}

void ChannelsOutput::set_source(const std::shared_ptr<TextureHolder>&) { Kernel::set_source(nullptr); }

void ChannelsOutput::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  Kernel::set_destination(destination);
}

void ChannelsOutput::set_first_image(const std::shared_ptr<TextureHolder>& image) { impl_->first_image = image; }

void ChannelsOutput::set_transform(const ChannelsDesc::Transform& transform) { impl_->transform = transform; }

void ChannelsOutput::set_channels(const std::shared_ptr<ChannelsHolder>& channels) { impl_->channels = channels; }

const ChannelsDesc::Transform& ChannelsOutput::get_transform() const { return impl_->transform; }

const std::shared_ptr<ChannelsHolder>& ChannelsOutput::get_channels() const { return impl_->channels; }

}  // namespace morvalen
