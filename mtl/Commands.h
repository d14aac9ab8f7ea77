#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

#include "mtl/Buffer.h"
#include "mtl/ComputePipelineState.h"
#include "mtl/Texture.h"
#include "mtl/Types.h"
#include "shaders/abi/ShaderAbi.h"

// The work a command buffer records, run in order when it is committed. Every bound object is
// retained until the command buffer is gone.
namespace morvalen::mtl {

struct BufferBinding {
  enum class Kind : std::uint8_t { none, buffer, bytes };
  Kind kind = Kind::none;
  std::shared_ptr<Buffer> buffer;
  // The buffer's offset; for bytes, the offset of their copy in the command buffer's byte store.
  std::size_t offset = 0;
  std::size_t length = 0;  // bytes only
};

struct Bindings {
  std::array<std::shared_ptr<Texture>, shaders::argument_table_size> textures;
  std::array<BufferBinding, shaders::argument_table_size> buffers;
};

struct DispatchCommand {
  std::shared_ptr<const ComputePipelineState> pipeline;
  Bindings bindings;
  Size threadgroups;
  Size threads_per_threadgroup;
};

struct CopyBufferToTexture {
  std::shared_ptr<Buffer> source;
  std::size_t source_offset;
  std::size_t source_bytes_per_row;
  std::size_t source_bytes_per_image;
  Size size;
  std::shared_ptr<Texture> destination;
  Origin destination_origin;
};

struct CopyTextureToBuffer {
  std::shared_ptr<Texture> source;
  Origin source_origin;
  Size size;
  std::shared_ptr<Buffer> destination;
  std::size_t destination_offset;
  std::size_t destination_bytes_per_row;
  std::size_t destination_bytes_per_image;
};

// CPU and GPU share memory here, so synchronising only keeps its place in the order.
struct Synchronize {
  std::shared_ptr<const void> resource;
};

using RecordedCommand = std::variant<DispatchCommand, CopyBufferToTexture, CopyTextureToBuffer, Synchronize>;

}  // namespace morvalen::mtl
