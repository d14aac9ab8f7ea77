/*
 * Runs a UnaryKernel by one of two routes. When the Impl reports that the weights fit one pass, a
 * single function filters the source into the destination, through a device-private work texture
 * when both share memory. Otherwise the run splits the source into planes, convolves each plane,
 * merges the planes back, and a RunScope releases them afterwards. Setters that change the weights
 * recompute them at once, while the edge mode and the transform are only read by the next run.
 */
#include "filters/UnaryKernel.h"

#include "filters/ChannelsHolder.h"
#include "filters/ChannelsInput.h"
#include "filters/ChannelsOutput.h"
#include "filters/UnaryKernelImpl.h"
#include "gpu/TextureHolder.h"

namespace morvalen {

namespace {

// Releases the channel kernels of a run, and their planes with them, however the run ends.
class RunScope {
public:
  // Its destructor also runs on the early return after a missing split and on any exception, so no
  // plane outlives process().
  explicit RunScope(UnaryKernelImpl& impl) : impl_(impl) {}
  ~RunScope() {
    impl_.intermediate.reset();
    impl_.channels_input.reset();
    impl_.channels_output.reset();
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

private:
  UnaryKernelImpl& impl_;
};

// Whether a texel of one texture stands for the texel of the other at its place, in a float
// format whose channels a merge keeps bit for bit.
bool same_texels(const TextureHolder& a, const TextureHolder& b) {
  const TextureDesc::PixelFormat format = a.get_pixel_format();
  return a.get_width() == b.get_width() && a.get_height() == b.get_height() && a.get_depth() == b.get_depth() &&
         format == b.get_pixel_format() && (format == TextureDesc::rgba16float || format == TextureDesc::rgba32float);
}

}  // namespace

UnaryKernel::UnaryKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination, const Options& options,
                         const ChannelsDesc::Transform& transform, bool wait_until_completed,
                         const std::string& library_path)
    : PassKernel(command_queue, source, destination, wait_until_completed, library_path),
      impl_(std::make_shared<UnaryKernelImpl>(*this, options, transform, library_path)) {
  // Weights are computed at construction so fits_one_pass can answer on the first process().
  // Without user data nothing is computed.
  impl_->recompute_kernel();
}

UnaryKernel::UnaryKernel(const void* command_queue, const Options& options, const ChannelsDesc::Transform& transform,
                         bool wait_until_completed, const std::string& library_path)
    : UnaryKernel(command_queue, nullptr, nullptr, options, transform, wait_until_completed, library_path) {}

UnaryKernel::~UnaryKernel() = default;

void UnaryKernel::process() {
  UnaryKernelImpl& impl = *impl_;
  const std::shared_ptr<TextureHolder>& source = get_source();
  const std::shared_ptr<TextureHolder>& destination = get_destination();
  if (source && destination) {
    // Recomputed on every run, so options edited through the non-const get_options take effect
    // here.
    impl.recompute_kernel();
    if (impl.fits_one_pass(*source, *destination)) {
      // The one-pass function reads neighbouring source texels while writing the destination, so
      // it writes directly only when the two do not share memory.
      if (source->get_memory() != destination->get_memory()) {
        impl.convolve_in_one_pass(source, destination);
        return;
      }
      // In place: into a work texture of the destination's description, then copied back.
      TextureDesc desc = destination->get_desc();
      desc.mem_flags = MemoryDesc::device_private;
      const auto work = TextureHolder::Make(get_command_queue(), desc);
      impl.convolve_in_one_pass(source, work);
      PassKernel(get_command_queue(), work, destination, get_wait_completed(), impl.library_path).process();
      return;
    }
  }
  const RunScope scope(impl);
  impl.set_source(get_source());
  // A null source makes no split, and RunScope has cleared any earlier one, so the run ends here.
  if (!impl.channels_input) return;
  impl.channels_input->process();
  impl.reset_unary_ops();
  impl.recompute_kernel();
  // Each channel goes horizontally into the intermediate plane and vertically back into the
  // split's plane, which is where the merge reads the result.
  impl.convolve();
  impl.intermediate.reset();
  impl.set_destination(get_destination());
  // Runs before the merge's process, so a whole-source copy by the base pass lands first and the
  // merge then overwrites only the filtered channels.
  keep_unfiltered_channels();
  impl.channels_output->process();
}

void UnaryKernel::keep_unfiltered_channels() {
  const std::shared_ptr<TextureHolder>& source = get_source();
  const std::shared_ptr<TextureHolder>& destination = get_destination();
  // When source and destination share memory, the destination already holds the source's values in
  // every unfiltered channel.
  if (!destination || source->get_memory() == destination->get_memory()) return;
  const ChannelsHolder& planes = *impl_->channels_input->get_channels();
  bool merged = false;
  // Example: planes (p, p, p, null) make merged true, and the loop below acts once at c = 3.
  for (int c = 0; c < static_cast<int>(planes.size()); ++c) merged = merged || planes.at(c) != nullptr;
  for (int c = 0; c < static_cast<int>(planes.size()); ++c) {
    if (planes.at(c)) continue;
    if (merged && same_texels(*source, *destination)) {
      // The first merged channel takes the others from the source, bit for bit, as a copy would
      // have given them: one pass over the destination less.
      impl_->channels_output->set_first_image(source);
    } else {
      PassKernel::process();  // the whole source into the destination
    }
    // One action covers every unfiltered channel, so the loop stops at the first one. With every
    // channel planed, nothing is done.
    return;
  }
}

void UnaryKernel::process(const std::shared_ptr<TextureHolder>& source,
                          const std::shared_ptr<TextureHolder>& destination) {
  PassKernel::process(source, destination);
}

void UnaryKernel::set_source(const std::shared_ptr<TextureHolder>& source) { PassKernel::set_source(source); }

void UnaryKernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  PassKernel::set_destination(destination);
}

void UnaryKernel::set_options(const Options& options) {
  impl_->options = options;
  impl_->recompute_kernel();
}

const UnaryKernel::Options& UnaryKernel::get_options() const { return impl_->options; }

// Edits through this reference do not recompute the weights until the next process().
UnaryKernel::Options& UnaryKernel::get_options() { return impl_->options; }

void UnaryKernel::set_user_data(const std::optional<std::any>& user_data) {
  impl_->options.user_data = user_data;
  impl_->recompute_kernel();
}

void UnaryKernel::set_amplify(float amplify) {
  impl_->options.amplify = amplify;
  impl_->recompute_kernel();
}

void UnaryKernel::set_edge_mode(MVLN_EdgeMode edge_mode) { impl_->options.edge_mode = edge_mode; }

void UnaryKernel::set_transform(const ChannelsDesc::Transform& transform) { impl_->transform = transform; }

const ChannelsDesc::Transform& UnaryKernel::get_transform() const { return impl_->transform; }

}  // namespace morvalen
