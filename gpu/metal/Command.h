/*
 * Holds a command queue, wrapped in a Context, and an atomic wait flag. Function reads the flag
 * after each commit to decide whether to block until the command buffer completes, so a change
 * applies from the next dispatch.
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "gpu/metal/Context.h"

namespace morvalen {
class TextureHolder;
}

namespace morvalen::metal {

// The implementation object of every Command: the queue's context and the wait flag.
class Command {
public:
  Command(const void* command_queue, bool wait_until_completed)
      : context_(command_queue), wait_until_completed_(wait_until_completed) {}

  const Context& context() const { return context_; }
  const void* get_command_queue() const { return context_.get_command_queue(); }

  bool get_wait_completed() const { return wait_until_completed_.load(); }
  // The flag is atomic, so it may be changed while another thread reads it for a dispatch.
  void enable_wait_completed(bool wait) { wait_until_completed_.exchange(wait); }

  std::shared_ptr<TextureHolder> make_texture(std::size_t width, std::size_t height, std::size_t depth) const;

private:
  Context context_;
  std::atomic<bool> wait_until_completed_;
};

}  // namespace morvalen::metal
