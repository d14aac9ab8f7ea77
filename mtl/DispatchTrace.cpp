/*
 * Implements the process-wide dispatch trace. One atomic flag turns recording on and off. A
 * mutex-guarded store, reached through store(), holds the records. record() snapshots each
 * dispatch's bound textures, buffer contents and inline bytes. ScopedDispatchTrace brackets a test
 * with clear/start and stop/clear, and can filter the records by command queue.
 */
#include "mtl/DispatchTrace.h"

#include <atomic>
#include <mutex>

#include "mtl/Commands.h"

namespace morvalen::mtl {

namespace {

std::atomic<bool> g_active{false};

struct TraceStore {
  std::mutex mutex;
  std::vector<TracedDispatch> records;
};

TraceStore& store() {
  // Allocated once and never deleted, so record() or clear() called from other static objects'
  // destructors at exit still find it.
  static TraceStore* trace = new TraceStore;
  return *trace;
}

// Textures and buffers have separate index spaces. Bytes count as the buffer space, since any
// non-texture kind matches `texture == false`.
const TracedBinding* find(const std::vector<TracedBinding>& bindings, bool texture, std::uint32_t index) {
  for (const TracedBinding& binding : bindings) {
    if ((binding.kind == TracedBinding::Kind::texture) == texture && binding.index == index) return &binding;
  }
  return nullptr;
}

}  // namespace

const TracedBinding* TracedDispatch::texture(std::uint32_t index) const { return find(bindings, true, index); }
const TracedBinding* TracedDispatch::buffer(std::uint32_t index) const { return find(bindings, false, index); }

void DispatchTrace::start() { g_active.store(true); }
void DispatchTrace::stop() { g_active.store(false); }
bool DispatchTrace::active() { return g_active.load(std::memory_order_relaxed); }

std::vector<TracedDispatch> DispatchTrace::records() {
  std::lock_guard lock(store().mutex);
  return store().records;
}

void DispatchTrace::clear() {
  std::lock_guard lock(store().mutex);
  store().records.clear();
}

// The snapshot is built before the lock is taken, so copying large buffer contents does not hold
// up other threads reading or clearing the trace.
void DispatchTrace::record(const DispatchCommand& dispatch, const void* command_queue, const std::byte* byte_store) {
  TracedDispatch traced{
      dispatch.pipeline->function().name(), command_queue, dispatch.threadgroups, dispatch.threads_per_threadgroup, {}};
  for (std::uint32_t i = 0; i < shaders::argument_table_size; ++i) {
    if (const auto& texture = dispatch.bindings.textures[i]) {
      traced.bindings.push_back(TracedBinding{.kind = TracedBinding::Kind::texture,
                                              .index = i,
                                              .object = texture.get(),
                                              .size = {texture->width(), texture->height(), texture->depth()},
                                              .pixel_format = texture->pixel_format(),
                                              .texture_type = texture->texture_type(),
                                              .usage = texture->usage()});
    }
  }
  for (std::uint32_t i = 0; i < shaders::argument_table_size; ++i) {
    const BufferBinding& binding = dispatch.bindings.buffers[i];
    if (binding.kind == BufferBinding::Kind::buffer) {
      const std::byte* contents = binding.buffer->gpu_contents() + binding.offset;
      // A buffer's contents are copied from its bound offset to its end. For example, a 4096-byte
      // buffer bound at offset 1024 records 3072 bytes.
      const std::size_t length = binding.buffer->length() - binding.offset;
      traced.bindings.push_back(TracedBinding{.kind = TracedBinding::Kind::buffer,
                                              .index = i,
                                              .object = binding.buffer.get(),
                                              .length = length,
                                              .bytes = std::vector<std::byte>(contents, contents + length)});
    } else if (binding.kind == BufferBinding::Kind::bytes) {
      // Inline bytes are stored at binding.offset within the caller's byte_store, binding.length
      // bytes long.
      const std::byte* bytes = byte_store + binding.offset;
      traced.bindings.push_back(TracedBinding{.kind = TracedBinding::Kind::bytes,
                                              .index = i,
                                              .length = binding.length,
                                              .bytes = std::vector<std::byte>(bytes, bytes + binding.length)});
    }
  }
  std::lock_guard lock(store().mutex);
  // The flag is checked again under the lock, so a dispatch that was being snapshotted while
  // stop() ran is dropped instead of appearing after the trace ended.
  if (active()) store().records.push_back(std::move(traced));
}

ScopedDispatchTrace::ScopedDispatchTrace() {
  // Cleared before starting so that records left from an earlier trace never show up in this one.
  DispatchTrace::clear();
  DispatchTrace::start();
}

ScopedDispatchTrace::~ScopedDispatchTrace() {
  // Stopped before clearing, so no record can arrive between the clear and the stop and outlive
  // this scope.
  DispatchTrace::stop();
  DispatchTrace::clear();
}

std::vector<TracedDispatch> ScopedDispatchTrace::records(const void* command_queue) const {
  std::vector<TracedDispatch> all = DispatchTrace::records();
  if (!command_queue) return all;
  // The filter compares queue handles by address only.
  std::erase_if(all, [command_queue](const TracedDispatch& d) { return d.command_queue != command_queue; });
  return all;
}

}  // namespace morvalen::mtl
