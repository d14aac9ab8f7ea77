/*
 * Merges per-channel float planes back into a destination texture. The kernel has no source: the
 * planes, the transform and an optional first image are held state that process() reads on each
 * call. process() reads from the first image when one is set, else from the destination itself.
 * When merges_at_once holds, one dispatch writes every plane. Otherwise there is one dispatch per
 * plane, and each later pass reads the destination so that the channels already written are kept.
 */
#include "filters/ChannelsOutput.h"

#include "filters/ChannelPlanesBinding.h"
#include "filters/ChannelTransformBinding.h"
#include "filters/ChannelsHolder.h"
#include "gpu/Function.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/filters/OneChannelToImage.h"

namespace morvalen {

namespace impl {

// channels may be the same holder that another kernel fills; first_image, when set, is what the
// first pass reads in place of the destination.
struct ChannelsOutputImpl {
  std::shared_ptr<ChannelsHolder> channels;
  ChannelsDesc::Transform transform;
  std::shared_ptr<TextureHolder> first_image;
  std::shared_ptr<morvalen::Function> merge_all;  // made on the first merge of every plane at once
};

}  // namespace impl

namespace {
namespace contract = shaders::abi::one_channel_to_image;
namespace all_contract = shaders::abi::channel_planes;

// Whether one merge of every plane writes what the merges one plane at a time write: planes of
// one size into a float texture of the image's format, whose other channels keep their bits.
bool merges_at_once(const ChannelsHolder& planes, const TextureHolder& image, const TextureHolder& destination) {
  // Both textures must share a format, and only rgba16float or rgba32float qualify; any other
  // format takes the per-plane path.
  const TextureDesc::PixelFormat format = destination.get_pixel_format();
  return planes_of_one_size(planes) && image.get_pixel_format() == format &&
         (format == TextureDesc::rgba16float || format == TextureDesc::rgba32float);
}

}  // namespace

ChannelsOutput::ChannelsOutput(const void* command_queue, const std::shared_ptr<TextureHolder>& destination,
                               const std::shared_ptr<ChannelsHolder>& channels,
                               const ChannelsDesc::Transform& transform, bool wait_until_completed,
                               const std::string& library_path)
    : Kernel(command_queue, contract::name, nullptr, destination, wait_until_completed, library_path),
      impl_(std::make_shared<impl::ChannelsOutputImpl>(channels, transform)) {}

ChannelsOutput::~ChannelsOutput() = default;

void ChannelsOutput::process() {
  const std::shared_ptr<TextureHolder>& destination = get_destination();
  // Nothing to merge without planes or a destination.
  if (!impl_->channels || !destination) return;
  ChannelsHolder& channels = *impl_->channels;
  const ChannelsDesc::Transform& transform = impl_->transform;
  // Without a first image the destination is both read and written.
  std::shared_ptr<TextureHolder> image = impl_->first_image ? impl_->first_image : destination;
  if (merges_at_once(channels, *image, *destination)) {
    if (!impl_->merge_all) {
      // Built once and then reused, with the kernel's queue, wait mode and library path.
      impl_->merge_all = std::make_shared<Function>(get_command_queue(), all_contract::merge_name, get_wait_completed(),
                                                    get_library_path());
    }
    impl_->merge_all->execute([&](CommandEncoder& encoder) {
      encoder.set(image, all_contract::merge::image);
      encoder.set(destination, all_contract::merge::destination);
      bind_channel_planes(encoder, channels, transform, transform.output_enabled, all_contract::merge::layout,
                          all_contract::merge::plane);
      // The grid spans the destination, including its depth, whatever the size of the planes.
      return CommandEncoder::Size{destination->get_width(), destination->get_height(), destination->get_depth()};
    });
    return;
  }
  for (int c = 0; c < static_cast<int>(channels.size()); ++c) {
    // A channel without a plane gets no dispatch.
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
    // From the second pass on, the read image is the destination. With planes for channels 0 and
    // 2, the pass for channel 2 reads what the pass for channel 0 wrote.
    image = destination;
  }
}

void ChannelsOutput::process(const std::shared_ptr<TextureHolder>& source,
                             const std::shared_ptr<TextureHolder>& destination) {
  // Declared here because declaring process() alone would hide this base overload.
  Kernel::process(source, destination);
}

// Always clears the base source: the planes are the input.
void ChannelsOutput::set_source(const std::shared_ptr<TextureHolder>&) { Kernel::set_source(nullptr); }

void ChannelsOutput::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  Kernel::set_destination(destination);
}

// Takes effect at the next process(); an empty pointer goes back to reading the destination.
void ChannelsOutput::set_first_image(const std::shared_ptr<TextureHolder>& image) { impl_->first_image = image; }

void ChannelsOutput::set_transform(const ChannelsDesc::Transform& transform) { impl_->transform = transform; }

// The new holder is used as given by the next process(), with no check of its plane sizes.
void ChannelsOutput::set_channels(const std::shared_ptr<ChannelsHolder>& channels) { impl_->channels = channels; }

const ChannelsDesc::Transform& ChannelsOutput::get_transform() const { return impl_->transform; }

const std::shared_ptr<ChannelsHolder>& ChannelsOutput::get_channels() const { return impl_->channels; }

}  // namespace morvalen
