#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/CommandQueueLease.h"

namespace morvalen {

namespace impl {
class gpu_device_cache;
}

// The devices of the system, each with a pool of 16 command queues. Copies share the one
// implementation. A pool lends a queue at most once at a time and answers null, without
// waiting, when all 16 are lent.
class gpu_device_cache {
public:
  gpu_device_cache();

  // Every device of the system, in the order the system lists them; the argument is ignored.
  virtual std::vector<void*> get_device_list();
  virtual std::vector<void*> get_device_list(int kind);
  // The cached device with that registry id, or null.
  virtual const void* get_device(std::uint64_t registry_id);
  virtual const void* get_default_device();
  // A free queue of that device, now lent; null when all are lent or no device has the id.
  virtual const void* get_command_queue(std::uint64_t registry_id);
  virtual const void* get_default_command_queue();
  // Flags the queue free in the pool that holds it; a queue of no pool is ignored.
  virtual void return_command_queue(const void* command_queue);
  virtual ~gpu_device_cache();

  // The same as get_command_queue, as a lease that hands the queue back by itself.
  CommandQueueLease borrow_command_queue(std::uint64_t registry_id);
  CommandQueueLease borrow_default_command_queue();

private:
  std::shared_ptr<impl::gpu_device_cache> impl_;
};

}  // namespace morvalen
