/*
 * Runs a Filter's chain of kernels and sub-filters over GPU textures. The public Filter keeps its
 * name and a shared pointer to FilterImlp. FilterImlp holds the queue, source, destination, wait
 * flag, library path, the ordered items and two intermediate slots. add appends items, and the
 * enable and index methods find them by position or by pointer identity. process walks the enabled
 * items, picks each one's output texture, and copies the final result into the destination with
 * the pass kernel when it is not already there.
 */
#include "gpu/Filter.h"

#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "gpu/Kernel.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/filters/Pass.h"

namespace morvalen {

namespace impl {

// One chain entry. Each add sets one of kernel and filter and leaves the other empty. A disabled
// item keeps its index but is skipped by process.
struct Item {
  std::shared_ptr<morvalen::Kernel> kernel;
  std::shared_ptr<morvalen::Filter> filter;
  bool enabled = true;
  bool in_place = false;  // a sub-filter's own in-place flag
};

// The shared state of a Filter. ping and pong hold intermediates only while process runs and are
// reset at its end.
struct FilterImlp {
  const void* command_queue;
  std::shared_ptr<TextureHolder> source;
  std::shared_ptr<TextureHolder> destination;
  bool wait_until_completed;
  std::string library_path;
  std::vector<std::shared_ptr<Item>> items;
  std::shared_ptr<TextureHolder> ping;
  std::shared_ptr<TextureHolder> pong;
};

}  // namespace impl

namespace {

// Two holders of one GPU texture count as the same texture.
bool same_texture(const std::shared_ptr<TextureHolder>& a, const std::shared_ptr<TextureHolder>& b) {
  // Comparing memory catches two distinct holders wrapping one GPU allocation. A null holder on
  // either side never matches, so a missing destination is never the same texture.
  return a && b && (a == b || a->get_memory() == b->get_memory());
}

}  // namespace

Filter::Filter(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
               const std::string& library_path)
    : impl_(std::make_shared<impl::FilterImlp>(
          impl::FilterImlp{command_queue, source, destination, wait_until_completed, library_path, {}, {}, {}})) {}

Filter::~Filter() = default;

Filter& Filter::add(const std::shared_ptr<Kernel>& kernel, bool enabled, bool in_place) {
  impl_->items.push_back(std::make_shared<impl::Item>(impl::Item{kernel, nullptr, enabled, in_place}));
  return *this;
}

Filter& Filter::add(const std::shared_ptr<Filter>& filter, bool enabled, bool in_place) {
  impl_->items.push_back(std::make_shared<impl::Item>(impl::Item{nullptr, filter, enabled, in_place}));
  return *this;
}

Filter& Filter::process(bool in_place) {
  impl::FilterImlp& d = *impl_;
  if (!d.source) return *this;
  // The pass copy of the filter's own, on its queue with its wait flag and library.
  const auto copy = [&d](const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to) {
    Kernel(d.command_queue, shaders::abi::pass::name, from, to, d.wait_until_completed, d.library_path).process();
  };
  // An empty chain just copies source to destination. The copy is skipped when there is no
  // destination or both already are the same texture.
  if (d.items.empty()) {
    if (d.destination && !same_texture(d.source, d.destination)) copy(d.source, d.destination);
    return *this;
  }
  if (!d.destination) throw std::runtime_error("Filter[" + get_name() + "] has items but no destination texture");

  // Intermediates take the destination's description, or the source's when the source is
  // smaller. They are made when an item first needs one, so a chain whose only item writes
  // the destination allocates nothing.
  TextureDesc wanted =
      d.source->get_length() < d.destination->get_length() ? d.source->get_desc() : d.destination->get_desc();
  // Example: a 1920×1080 source against a 3840×2160 destination has the smaller length, so
  // intermediates take the source's description. Either way the storage is then forced to
  // device-private.
  wanted.mem_flags = MemoryDesc::device_private;
  const auto intermediate = [&](std::shared_ptr<TextureHolder>& slot, const char* which) {
    // Within one run a slot is made on first use and reused by every later item of the same
    // parity. It is rebuilt only if its description no longer equals the wanted one.
    if (!slot || !(slot->get_desc() == wanted)) {
      TextureDesc desc = wanted;
      desc.label = "Filter[" + get_name() + "] " + which + " texture";
      slot = TextureHolder::Make(d.command_queue, desc, nullptr, false);
    }
    return slot;
  };

  // Only when source and destination descriptions match may the last item write the destination
  // directly. Otherwise its output lands in an intermediate and is copied.
  const bool direct_last = d.source->get_desc() == d.destination->get_desc();
  // last indexes the whole list, while n counts only enabled items. Example: items A, B
  // (disabled), C give last = 2. A runs with n = 0 into ping, and C runs with n = 1 into pong. n
  // never equals last, so pong is copied into the destination.
  const int last = static_cast<int>(d.items.size()) - 1;
  std::shared_ptr<TextureHolder> input = d.source;
  bool wrote_destination = false;
  int n = 0;
  for (const std::shared_ptr<impl::Item>& item : d.items) {
    if (!item->enabled) continue;
    std::shared_ptr<TextureHolder> output;
    // The last item writes the destination when no item was skipped and the descriptions
    // agree; never, outside in-place runs, when its input is the destination itself.
    if (n == last && direct_last && (in_place || !same_texture(input, d.destination))) {
      output = d.destination;
      wrote_destination = true;
    } else if (in_place) {
      output = d.destination;
    } else {
      // Outputs alternate ping, pong, ping by the count of enabled items, so no item ever writes
      // the texture it reads.
      output = n % 2 == 0 ? intermediate(d.ping, "ping") : intermediate(d.pong, "pong");
    }
    if (item->kernel) {
      item->kernel->process(input, output);
    } else if (item->filter) {
      // The sub-filter takes this step's input and output as its own source and destination. It
      // runs with its own in-place flag, not the outer one.
      item->filter->process(input, output, item->in_place);
    }
    // After the first in-place item, every later input is the destination itself.
    input = output;
    ++n;
  }
  // Example: an in-place run with every item disabled has n = 0. It therefore still copies the
  // source into the destination unless they are the same texture.
  const bool done = (in_place && n > 0) || wrote_destination;
  if (!done && !same_texture(input, d.destination)) copy(input, d.destination);
  // Dropping the intermediates after each run keeps no GPU memory past the call. An exception from
  // an item skips this, leaving them held until a later run ends.
  d.ping.reset();
  d.pong.reset();
  return *this;
}

Filter& Filter::process(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
                        bool in_place) {
  set_source(source);
  set_destination(destination);
  return process(in_place);
}

// The plain form is an out-of-place run.
Filter& Filter::process() { return process(false); }

const std::shared_ptr<TextureHolder>& Filter::get_source() const { return impl_->source; }
const std::shared_ptr<TextureHolder>& Filter::get_destination() const { return impl_->destination; }
void Filter::set_source(const std::shared_ptr<TextureHolder>& source) { impl_->source = source; }
void Filter::set_destination(const std::shared_ptr<TextureHolder>& destination) { impl_->destination = destination; }

const void* Filter::get_command_queue() const { return impl_->command_queue; }

// typeid(Filter) names the base class statically, so a derived filter that never calls set_name
// reports Filter's name. Its spelling depends on the compiler.
std::string Filter::get_name() const { return name_.empty() ? typeid(Filter).name() : name_; }

void Filter::set_name(std::string name) { name_ = std::move(name); }

// Matching is by pointer identity: a separate but equal kernel is not found, and a kernel added
// twice reports its first index.
int Filter::get_index_of(const std::shared_ptr<Kernel>& kernel) const {
  if (!kernel) return -1;
  for (std::size_t i = 0; i < impl_->items.size(); ++i) {
    if (impl_->items[i]->kernel == kernel) return static_cast<int>(i);
  }
  return -1;
}

int Filter::get_index_of(const std::shared_ptr<Filter>& filter) const {
  if (!filter) return -1;
  for (std::size_t i = 0; i < impl_->items.size(); ++i) {
    if (impl_->items[i]->filter == filter) return static_cast<int>(i);
  }
  return -1;
}

bool Filter::is_enable(int index) const {
  if (index < 0 || index >= static_cast<int>(impl_->items.size())) return false;
  return impl_->items[static_cast<std::size_t>(index)]->enabled;
}

bool Filter::set_enable(int index, bool enabled) {
  if (index < 0 || index >= static_cast<int>(impl_->items.size())) return false;
  impl_->items[static_cast<std::size_t>(index)]->enabled = enabled;
  return true;
}

// The pointer forms look the index up first. An absent or empty object yields −1, which the range
// check turns into false.
bool Filter::is_enable(const std::shared_ptr<Kernel>& kernel) const { return is_enable(get_index_of(kernel)); }
bool Filter::is_enable(const std::shared_ptr<Filter>& filter) const { return is_enable(get_index_of(filter)); }
bool Filter::set_enable(const std::shared_ptr<Kernel>& kernel, bool enabled) {
  return set_enable(get_index_of(kernel), enabled);
}
bool Filter::set_enable(const std::shared_ptr<Filter>& filter, bool enabled) {
  return set_enable(get_index_of(filter), enabled);
}

// The range covers every item, enabled or not.
expected<std::shared_ptr<Kernel>> Filter::get_item_at(int index) const {
  if (index < 0 || index >= static_cast<int>(impl_->items.size())) {
    return unexpected_error(Error(CommonError::out_of_range));
  }
  return impl_->items[static_cast<std::size_t>(index)]->kernel;
}

}  // namespace morvalen
