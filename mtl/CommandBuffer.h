#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "mtl/BlitCommandEncoder.h"
#include "mtl/Commands.h"
#include "mtl/ComputeCommandEncoder.h"

namespace morvalen::mtl {

class CommandQueue;

// A batch of work for one queue. Encoders record into it one at a time; committing runs the
// recorded work in order, after the work of every buffer committed earlier on the queue, and
// waiting returns once it has run. A function that fails marks the buffer with status `error`
// and the rest of its work is skipped, as a GPU fault would; nothing is thrown to the caller,
// who learns of it from the status or from the queue's failures.
class CommandBuffer {
public:
  enum class Status : std::uint32_t { not_enqueued = 0, committed = 2, completed = 4, error = 5 };

  explicit CommandBuffer(std::shared_ptr<CommandQueue> queue);
  // A buffer dropped with an encoder still open is counted on its queue (the platform stops
  // the process there): encoders must always be ended.
  ~CommandBuffer();
  CommandBuffer(const CommandBuffer&) = delete;
  CommandBuffer& operator=(const CommandBuffer&) = delete;

  CommandQueue& command_queue() const { return *queue_; }

  ComputeCommandEncoder& compute_command_encoder();
  BlitCommandEncoder& blit_command_encoder();

  void commit();
  void wait_until_completed();

  Status status() const { return status_.load(); }
  // What made the buffer fail; empty unless the status is `error`.
  const std::string& error() const { return error_; }

private:
  friend class ComputeCommandEncoder;
  friend class BlitCommandEncoder;

  // Where each copy of bound bytes starts in the byte store.
  static constexpr std::size_t bound_bytes_alignment = 16;

  void check_can_open(const char* call) const;
  void record(RecordedCommand command) { commands_.push_back(std::move(command)); }
  std::size_t store_bytes(const void* bytes, std::size_t length);
  void encoder_ended() { encoding_ = false; }
  void run();
  void run(const DispatchCommand& command);
  void fail(const std::exception& error) noexcept;

  std::shared_ptr<CommandQueue> queue_;
  std::vector<RecordedCommand> commands_;
  std::vector<std::byte> bytes_;
  ComputeCommandEncoder compute_encoder_{*this};
  BlitCommandEncoder blit_encoder_{*this};
  bool encoding_ = false;
  std::atomic<Status> status_{Status::not_enqueued};
  std::string error_;
};

}  // namespace morvalen::mtl
