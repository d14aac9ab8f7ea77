#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gpu/Function.h"

namespace morvalen {

namespace impl {
struct Kernel;
}

// A compute function over a source and a destination texture: the source is bound at index 0
// when there is one, the destination at the next index, then `setup` binds the kernel's own
// arguments; the grid is the destination's size, else the source's, else get_encoder_size().
class Kernel : public Function {
public:
  Kernel(void const* command_queue, std::string const& kernel_name, std::shared_ptr<TextureHolder> const& source,
         std::shared_ptr<TextureHolder> const& destination, bool wait_until_completed, std::string const& library_path);
  ~Kernel() override;

  // Binds extra arguments without a derived class; the size it returns is ignored.
  std::function<CommandEncoder::Size(CommandEncoder&)> setup_block;

  virtual void process();
  // set_source, set_destination, then process(), all through their virtual forms.
  virtual void process(std::shared_ptr<TextureHolder> const& source, std::shared_ptr<TextureHolder> const& destination);
  virtual void setup(CommandEncoder& encoder);
  virtual std::shared_ptr<TextureHolder> const& get_source() const;
  virtual std::shared_ptr<TextureHolder> const& get_destination() const;
  virtual void set_source(std::shared_ptr<TextureHolder> const& source);
  virtual void set_destination(std::shared_ptr<TextureHolder> const& destination);
  // The grid of a kernel without textures. Throws unless a derived kernel defines it.
  virtual CommandEncoder::Size get_encoder_size() const;

private:
  std::shared_ptr<impl::Kernel> kernel_impl_;
};

}  // namespace morvalen
