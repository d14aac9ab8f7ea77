#include "mtl/CommandBuffer.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/posix/SystemLog.h"
#include "mtl/CommandQueue.h"
#include "mtl/DispatchTrace.h"
#include "mtl/Validation.h"

namespace morvalen::mtl {

namespace {

// Copies `size` texels between a texture and a buffer laid out with the given strides.
void copy_region(Texture& texture, const Origin& origin, const Size& size, std::byte* buffer, std::size_t bytes_per_row,
                 std::size_t bytes_per_image, bool into_texture) {
  const std::size_t step = bytes_per_texel(texture.pixel_format());
  const std::size_t row = size.width * step;
  if (into_texture && texture.is_whole(origin, size)) texture.skip_pending_clear();
  for (std::size_t z = 0; z < size.depth; ++z) {
    for (std::size_t y = 0; y < size.height; ++y) {
      std::byte* texels = texture.gpu_contents() + (origin.z + z) * texture.bytes_per_image() +
                          (origin.y + y) * texture.bytes_per_row() + origin.x * step;
      std::byte* bytes = buffer + z * bytes_per_image + y * bytes_per_row;
      if (into_texture) {
        std::memcpy(texels, bytes, row);
      } else {
        std::memcpy(bytes, texels, row);
      }
    }
  }
}

}  // namespace

CommandBuffer::CommandBuffer(std::shared_ptr<CommandQueue> queue) : queue_(std::move(queue)) { commands_.reserve(2); }

CommandBuffer::~CommandBuffer() {
  if (encoding_) {
    ++queue_->abandoned_encoders_;
    posix::system_log("GPU validation: command buffer released with an encoder that was not ended");
  }
}

void CommandBuffer::check_can_open(const char* call) const {
  if (status() != Status::not_enqueued) validation_failure(std::string(call) + " on a committed command buffer");
  if (encoding_) validation_failure(std::string(call) + " while another encoder is open");
}

ComputeCommandEncoder& CommandBuffer::compute_command_encoder() {
  check_can_open("compute_command_encoder");
  encoding_ = true;
  compute_encoder_.begin();
  return compute_encoder_;
}

BlitCommandEncoder& CommandBuffer::blit_command_encoder() {
  check_can_open("blit_command_encoder");
  encoding_ = true;
  blit_encoder_.begin();
  return blit_encoder_;
}

std::size_t CommandBuffer::store_bytes(const void* bytes, std::size_t length) {
  // Every copy starts on a 16-byte boundary, as bound bytes do on the GPU, so that a function
  // may read them as an array of any vector type whatever was bound before.
  static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= bound_bytes_alignment);
  const std::size_t offset =
      (bytes_.size() + bound_bytes_alignment - 1) / bound_bytes_alignment * bound_bytes_alignment;
  bytes_.resize(offset + length);
  std::memcpy(bytes_.data() + offset, bytes, length);
  return offset;
}

void CommandBuffer::commit() {
  if (status() != Status::not_enqueued) validation_failure("commit of a command buffer committed before");
  if (encoding_) validation_failure("commit with an encoder still open");
  status_.store(Status::committed);
  ++queue_->committed_;
  {
    std::lock_guard lock(queue_->execution_mutex_);
    run();
  }
  status_.notify_all();
}

void CommandBuffer::wait_until_completed() {
  if (status() == Status::not_enqueued) validation_failure("wait_until_completed on a command buffer never committed");
  ++queue_->waited_;
  status_.wait(Status::committed);
}

void CommandBuffer::run() {
  try {
    for (const RecordedCommand& command : commands_) {
      std::visit(
          [this](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, DispatchCommand>) {
              run(c);
            } else if constexpr (std::is_same_v<C, CopyBufferToTexture>) {
              copy_region(*c.destination, c.destination_origin, c.size, c.source->gpu_contents() + c.source_offset,
                          c.source_bytes_per_row, c.source_bytes_per_image, true);
            } else if constexpr (std::is_same_v<C, CopyTextureToBuffer>) {
              copy_region(*c.source, c.source_origin, c.size, c.destination->gpu_contents() + c.destination_offset,
                          c.destination_bytes_per_row, c.destination_bytes_per_image, false);
            }
          },
          command);
    }
    status_.store(Status::completed);
  } catch (const std::exception& e) {
    fail(e);
  }
}

void CommandBuffer::fail(const std::exception& error) noexcept {
  // The queue keeps the function's own exception, which a dispatch wraps with the function's name.
  std::exception_ptr cause = std::current_exception();
  if (const auto* wrapped = dynamic_cast<const std::nested_exception*>(&error); wrapped && wrapped->nested_ptr()) {
    cause = wrapped->nested_ptr();
  }
  try {
    error_ = error.what();
  } catch (const std::bad_alloc&) {
    // No memory for the words: the queue's failure still tells what happened.
  }
  // The queue counts the failure before the status shows it, so that a waiter that wakes on the
  // status finds the failure counted.
  queue_->record_failure(std::move(cause));
  status_.store(Status::error);
  posix::system_log("GPU command buffer failed: %s", error.what());
}

namespace {

// Whether the function overwrites the texture at `index` over the whole of `texture`.
bool overwrites(const shaders::FunctionEntry& entry, std::size_t index, const Texture& texture,
                const shaders::Grid& grid) {
  if (grid.width < texture.width() || grid.height < texture.height() || grid.depth < texture.depth()) return false;
  for (std::uint32_t i = 0; i < entry.argument_count; ++i) {
    const shaders::ArgumentInfo& argument = entry.arguments[i];
    if (argument.type == shaders::ArgumentType::texture && argument.index == index) {
      return argument.access == shaders::TextureAccess::overwritten;
    }
  }
  return false;
}

}  // namespace

void CommandBuffer::run(const DispatchCommand& command) {
  const shaders::Grid grid{command.threadgroups.width * command.threads_per_threadgroup.width,
                           command.threadgroups.height * command.threads_per_threadgroup.height,
                           command.threadgroups.depth * command.threads_per_threadgroup.depth};
  // A texture from recycled storage that the function overwrites wholly, at every index it is
  // bound to, is not cleared first.
  const auto& textures = command.bindings.textures;
  const shaders::FunctionEntry& entry = command.pipeline->function().entry();
  Texture* uncleared[shaders::argument_table_size];
  std::size_t uncleared_count = 0;
  for (std::size_t i = 0; i < shaders::argument_table_size; ++i) {
    if (!textures[i] || !textures[i]->clear_pending()) continue;
    bool overwritten = true;
    for (std::size_t j = 0; j < shaders::argument_table_size && overwritten; ++j) {
      if (textures[j] == textures[i]) overwritten = overwrites(entry, j, *textures[j], grid);
    }
    if (overwritten) {
      textures[i]->skip_pending_clear();
      uncleared[uncleared_count++] = textures[i].get();
    }
  }
  shaders::ArgumentTable table{};
  for (std::size_t i = 0; i < shaders::argument_table_size; ++i) {
    if (const auto& texture = command.bindings.textures[i]) table.textures[i] = texture->argument();
    const BufferBinding& binding = command.bindings.buffers[i];
    if (binding.kind == BufferBinding::Kind::buffer) {
      table.buffers[i] = {binding.buffer->gpu_contents() + binding.offset, binding.buffer->length() - binding.offset};
    } else if (binding.kind == BufferBinding::Kind::bytes) {
      table.buffers[i] = {bytes_.data() + binding.offset, binding.length};
    }
  }
  if (DispatchTrace::active()) DispatchTrace::record(command, queue_.get(), bytes_.data());
  try {
    command.pipeline->run(table, grid);
  } catch (const std::exception& e) {
    // What the function left in the textures it was to overwrite is not to be read.
    for (std::size_t i = 0; i < uncleared_count; ++i) uncleared[i]->restore_pending_clear();
    std::throw_with_nested(std::runtime_error(command.pipeline->function().name() + ": " + e.what()));
  }
}

}  // namespace morvalen::mtl
