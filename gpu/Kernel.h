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
  Kernel(const void* command_queue, const std::string& kernel_name, const std::shared_ptr<TextureHolder>& source,
         const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed, const std::string& library_path);
  ~Kernel() override;

  // Binds extra arguments without a derived class; the size it returns is ignored.
  std::function<CommandEncoder::Size(CommandEncoder&)> setup_block;

  virtual void process();
  // set_source, set_destination, then process(), all through their virtual forms.
  virtual void process(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination);
  virtual void setup(CommandEncoder& encoder);
  virtual const std::shared_ptr<TextureHolder>& get_source() const;
  virtual const std::shared_ptr<TextureHolder>& get_destination() const;
  virtual void set_source(const std::shared_ptr<TextureHolder>& source);
  virtual void set_destination(const std::shared_ptr<TextureHolder>& destination);
  // The grid of a kernel without textures. Throws unless a derived kernel defines it.
  virtual CommandEncoder::Size get_encoder_size() const;

private:
  std::shared_ptr<impl::Kernel> kernel_impl_;
};

}  // namespace morvalen
