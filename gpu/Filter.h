#pragma once

#include <memory>
#include <string>

#include "common/Expected.h"
#include "gpu/Command.h"

namespace morvalen {

class Kernel;
class TextureHolder;

namespace impl {
struct FilterImlp;
}

// An ordered chain of kernels and sub-filters run from a source to a destination texture. Each
// enabled item reads the previous item's output; the filter supplies at most two intermediate
// textures (ping and pong, device-private, made during a run and dropped after it), lets the
// last item write the destination directly when it can, and copies the last result into the
// destination with a pass otherwise. With `in_place` every item reads and writes the
// destination (the first one reads the source) and nothing is allocated.
class Filter : public std::enable_shared_from_this<Filter> {
public:
  Filter(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
         const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED,
         const std::string& library_path = "");
  virtual ~Filter();

  // Append an item; return this filter so that calls can be chained.
  Filter& add(const std::shared_ptr<Kernel>& kernel, bool enabled = true, bool in_place = false);
  Filter& add(const std::shared_ptr<Filter>& filter, bool enabled = true, bool in_place = false);

  // Runs the chain. Does nothing without a source; a chain with items and no destination is
  // refused with std::runtime_error. Exceptions of the items pass through.
  virtual Filter& process(bool in_place);
  // set_source, set_destination, then process(in_place), all through their virtual forms.
  virtual Filter& process(const std::shared_ptr<TextureHolder>& source,
                          const std::shared_ptr<TextureHolder>& destination, bool in_place = false);
  virtual Filter& process();

  virtual const std::shared_ptr<TextureHolder>& get_source() const;
  virtual const std::shared_ptr<TextureHolder>& get_destination() const;
  virtual void set_source(const std::shared_ptr<TextureHolder>& source);
  virtual void set_destination(const std::shared_ptr<TextureHolder>& destination);

  const void* get_command_queue() const;
  // The filter's name, or the type name of this class when none is set; used in the labels of
  // the intermediate textures.
  std::string get_name() const;

  // The index of the first item holding that very object, or −1 (never for an empty pointer).
  int get_index_of(const std::shared_ptr<Kernel>& kernel) const;
  int get_index_of(const std::shared_ptr<Filter>& filter) const;
  // False for an index or object not in the chain; set_enable then changes nothing.
  bool is_enable(int index) const;
  bool set_enable(int index, bool enabled);
  bool is_enable(const std::shared_ptr<Kernel>& kernel) const;
  bool is_enable(const std::shared_ptr<Filter>& filter) const;
  bool set_enable(const std::shared_ptr<Kernel>& kernel, bool enabled);
  bool set_enable(const std::shared_ptr<Filter>& filter, bool enabled);
  // The kernel of that item (empty for a sub-filter), or code 503 for an index out of range.
  expected<std::shared_ptr<Kernel>> get_item_at(int index) const;

protected:
  // Derived filters name themselves.
  void set_name(std::string name);

private:
  std::string name_;
  std::shared_ptr<impl::FilterImlp> impl_;
};

}  // namespace morvalen
