/*
 * Splits a source texture into per-channel float planes on the GPU. The constructor only records
 * the source size, the scales, the active channels and the transform. The ChannelsHolder is made
 * on the first process(). set_source drops it when the size changes and set_scale drops it when
 * the factors change, so the next process() makes it again. process() uses one combined dispatch
 * when every plane has the same size, else one dispatch per plane through the base kernel.
 */
#include "filters/ChannelsInput.h"

#include "filters/ChannelPlanesBinding.h"
#include "filters/ChannelTransformBinding.h"
#include "filters/ChannelsHolder.h"
#include "gpu/Function.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/filters/ImageToOneChannel.h"

namespace morvalen {

namespace impl {

// desc follows the current source size and scales; channels, while held, was made from a desc that
// matches it.
struct ChannelsInputImpl {
  ChannelsDesc desc;
  ChannelsDesc::Active active{};
  std::shared_ptr<ChannelsHolder> channels;
  ChannelsDesc::Transform transform;
  std::shared_ptr<morvalen::Function> split_all;  // made on the first split of every plane at once
};

}  // namespace impl

namespace {

namespace contract = shaders::abi::image_to_one_channel;
namespace all_contract = shaders::abi::channel_planes;

// Exact float comparison: any difference, even one from rounding, counts as a change and drops the
// planes.
bool same_scales(const ChannelsDesc::Scales& a, const ChannelsDesc::Scales& b) {
  for (std::size_t c = 0; c < a.size(); ++c) {
    if (a[c].x != b[c].x || a[c].y != b[c].y) return false;
  }
  return true;
}

}  // namespace

ChannelsInput::ChannelsInput(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                             const ChannelsDesc::Transform& transform, ChannelsDesc::Scales scales,
                             const ChannelsDesc::Active& active, bool wait_until_completed,
                             const std::string& library_path)
    : Kernel(command_queue, contract::name, source, nullptr, wait_until_completed, library_path),
      impl_(std::make_shared<impl::ChannelsInputImpl>()) {
  // A null source leaves the size at 0; process() then returns early, and a later set_source fills
  // the size in.
  impl_->desc.width = source ? source->get_width() : 0;
  impl_->desc.height = source ? source->get_height() : 0;
  impl_->desc.scale = scales;
  impl_->active = active;
  impl_->transform = transform;
}

ChannelsInput::~ChannelsInput() = default;

void ChannelsInput::process() {
  if (!get_source()) return;
  // With no active channel every plane is empty, planes_of_one_size is false, and the loop below
  // dispatches nothing.
  if (!impl_->channels) impl_->channels = ChannelsHolder::Make(get_command_queue(), impl_->desc, impl_->active);
  ChannelsHolder& channels = *impl_->channels;
  const ChannelsDesc::Transform& transform = impl_->transform;
  if (planes_of_one_size(channels)) {
    // Every plane from one read of the source.
    if (!impl_->split_all) {
      // Built once and then reused, with the kernel's own queue, wait mode and library path.
      impl_->split_all = std::make_shared<Function>(get_command_queue(), all_contract::split_name, get_wait_completed(),
                                                    get_library_path());
    }
    impl_->split_all->execute([&](CommandEncoder& encoder) {
      encoder.set(get_source(), all_contract::split::source);
      bind_channel_planes(encoder, channels, transform, transform.input_enabled, all_contract::split::layout,
                          all_contract::split::plane);
      // The grid is the shared plane size, read from the first plane; a 1000 × 800 source at scale
      // 0.5 dispatches 500 × 400.
      const int c = first_plane(channels);
      return CommandEncoder::Size{channels.get_width(c), channels.get_height(c), 1};
    });
    return;
  }
  // Planes of mixed sizes: each plane gets its own dispatch over its own size, and the channel
  // index tells the shader which component to write.
  for (int c = 0; c < static_cast<int>(channels.size()); ++c) {
    if (!channels.at(c)) continue;
    execute([&](CommandEncoder& encoder) {
      const auto width = static_cast<int>(channels.get_width(c));
      const auto height = static_cast<int>(channels.get_height(c));
      encoder.set(get_source(), contract::source);
      encoder.set(channels.at(c), contract::plane);
      encoder.set(width, contract::width);
      encoder.set(height, contract::height);
      encoder.set(c, contract::channel);
      bind_channel_transform(encoder, transform, c, transform.input_enabled, contract::transform);
      return CommandEncoder::Size{channels.get_width(c), channels.get_height(c), 1};
    });
  }
}

void ChannelsInput::process(const std::shared_ptr<TextureHolder>& source,
                            const std::shared_ptr<TextureHolder>& destination) {
  // Declared here because declaring process() alone would hide this base overload.
  Kernel::process(source, destination);
}

void ChannelsInput::set_source(const std::shared_ptr<TextureHolder>& source) {
  Kernel::set_source(source);
  if (!source) {
    // Without a source the planes go too; desc keeps the old size until the next source arrives.
    impl_->channels.reset();
    return;
  }
  impl_->desc.width = source->get_width();
  impl_->desc.height = source->get_height();
  if (impl_->channels) {
    const ChannelsDesc& held = impl_->channels->get_desc();
    // A source of the same size keeps the planes and their contents; a change in either extent
    // drops them for remaking.
    if (held.width != impl_->desc.width || held.height != impl_->desc.height) impl_->channels.reset();
  }
}

// Always clears the base destination, whatever it is given.
void ChannelsInput::set_destination(const std::shared_ptr<TextureHolder>&) { Kernel::set_destination(nullptr); }

void ChannelsInput::set_transform(const ChannelsDesc::Transform& transform) { impl_->transform = transform; }

const ChannelsDesc::Transform& ChannelsInput::get_transform() const { return impl_->transform; }

void ChannelsInput::set_scale(const ChannelsDesc::Scales& scales) {
  // Compared before the assignment, so a call with identical factors keeps the held planes.
  if (!same_scales(scales, impl_->desc.scale)) impl_->channels.reset();
  impl_->desc.scale = scales;
}

// Returns a reference to the held pointer, which is empty after a reset until the next process().
const std::shared_ptr<ChannelsHolder>& ChannelsInput::get_channels() const { return impl_->channels; }

}  // namespace morvalen
