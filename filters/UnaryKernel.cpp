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

}  // namespace

UnaryKernel::UnaryKernel(void const* command_queue, std::shared_ptr<TextureHolder> const& source,
                         std::shared_ptr<TextureHolder> const& destination, Options const& options,
                         ChannelsDesc::Transform const& transform, bool wait_until_completed,
                         std::string const& library_path)
    : PassKernel(command_queue, source, destination, wait_until_completed, library_path),
      impl_(std::make_shared<UnaryKernelImpl>(*this, options, transform, library_path)) {
  impl_->recompute_kernel();
}

UnaryKernel::UnaryKernel(void const* command_queue, Options const& options, ChannelsDesc::Transform const& transform,
                         bool wait_until_completed, std::string const& library_path)
    : UnaryKernel(command_queue, nullptr, nullptr, options, transform, wait_until_completed, library_path) {}

UnaryKernel::~UnaryKernel() = default;

void UnaryKernel::process() {
  UnaryKernelImpl& impl = *impl_;
  const RunScope scope(impl);
  impl.set_source(get_source());
  if (!impl.channels_input) return;
  impl.channels_input->process();
  impl.reset_unary_ops();
  impl.recompute_kernel();
  impl.convolve();
  impl.intermediate.reset();
  keep_unfiltered_channels();
  impl.set_destination(get_destination());
  impl.channels_output->process();
}

void UnaryKernel::keep_unfiltered_channels() {
  std::shared_ptr<TextureHolder> const& source = get_source();
  std::shared_ptr<TextureHolder> const& destination = get_destination();
  if (!destination || source->get_memory() == destination->get_memory()) return;
  ChannelsHolder const& planes = *impl_->channels_input->get_channels();
  for (int c = 0; c < static_cast<int>(planes.size()); ++c) {
    if (!planes.at(c)) {
      PassKernel::process();  // the whole source into the destination
      return;
    }
  }
}

void UnaryKernel::process(std::shared_ptr<TextureHolder> const& source,
                          std::shared_ptr<TextureHolder> const& destination) {
  PassKernel::process(source, destination);
}

void UnaryKernel::set_source(std::shared_ptr<TextureHolder> const& source) { PassKernel::set_source(source); }

void UnaryKernel::set_destination(std::shared_ptr<TextureHolder> const& destination) {
  PassKernel::set_destination(destination);
}

void UnaryKernel::set_options(Options const& options) {
  impl_->options = options;
  impl_->recompute_kernel();
}

UnaryKernel::Options const& UnaryKernel::get_options() const { return impl_->options; }

UnaryKernel::Options& UnaryKernel::get_options() { return impl_->options; }

void UnaryKernel::set_user_data(std::optional<std::any> const& user_data) {
  impl_->options.user_data = user_data;
  impl_->recompute_kernel();
}

void UnaryKernel::set_amplify(float amplify) {
  impl_->options.amplify = amplify;
  impl_->recompute_kernel();
}

void UnaryKernel::set_edge_mode(MVLN_EdgeMode edge_mode) { impl_->options.edge_mode = edge_mode; }

void UnaryKernel::set_transform(ChannelsDesc::Transform const& transform) { impl_->transform = transform; }

ChannelsDesc::Transform const& UnaryKernel::get_transform() const { return impl_->transform; }

}  // namespace morvalen
