#pragma once

#include <cstddef>
#include <cstdint>

// The records shared by the device and a shader library, whether the library is linked into the
// engine or loaded from a library file. They are plain data so that a library file built from
// the same sources reads them exactly as the engine writes them; `abi_version` and the record
// sizes in `FunctionTable` guard against a file built from other sources.
namespace morvalen::shaders {

// Bind points per argument table (textures, and buffers with bytes), as on the GPU.
inline constexpr std::uint32_t argument_table_size = 31;

// A texture bound to a function. `data` is null when nothing is bound at that index.
struct TextureArgument {
  std::byte* data;
  std::uint32_t pixel_format;  // shaders::PixelFormat
  std::uint32_t type;          // TextureType
  std::uint32_t usage;         // shaders::usage bits
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t depth;
  std::size_t bytes_per_row;
  std::size_t bytes_per_image;
};

// A buffer, or a copy of bound bytes, at one buffer index. `data` is null when nothing is bound.
struct BufferArgument {
  std::byte* data;
  std::size_t length;
};

struct ArgumentTable {
  TextureArgument textures[argument_table_size];
  BufferArgument buffers[argument_table_size];
};

// The dispatched grid in threads: threadgroups times threads per threadgroup on each axis.
struct Grid {
  std::size_t width;
  std::size_t height;
  std::size_t depth;
};

// Argument kinds as the pipeline reflection numbers them.
enum class ArgumentType : std::uint32_t {
  buffer = 0,
  threadgroup_memory = 1,
  texture = 2,
  sampler = 3,
};

// How a function uses a texture it is given.
enum class TextureAccess : std::uint32_t {
  // Read, or written in part, or read where it is written.
  any = 0,
  // Written at every texel of the grid that lies inside the texture, none read before it is
  // written: a grid that covers the texture leaves nothing of its earlier contents.
  overwritten = 1,
};

// One argument a function declares: its name, its index in the table of its kind, its kind, for
// bytes the number of bytes the function reads (0 for textures and for buffers read as arrays),
// and for textures how the function uses it.
struct ArgumentInfo {
  const char* name;
  std::uint32_t index;
  ArgumentType type;
  std::uint32_t size = 0;
  TextureAccess access = TextureAccess::any;
};

// The declaration of a texture that the function overwrites.
constexpr ArgumentInfo overwritten_texture(const char* name, std::uint32_t index) {
  return {name, index, ArgumentType::texture, 0, TextureAccess::overwritten};
}

// Runs the function over the whole grid. May throw when the bound arguments do not fit the
// function; the device then marks the command buffer as failed.
using RunFunction = void (*)(const ArgumentTable& arguments, const Grid& grid);

struct FunctionEntry {
  const char* name;
  RunFunction run;
  std::uint32_t max_total_threads_per_threadgroup;
  std::uint32_t thread_execution_width;
  const ArgumentInfo* arguments;
  std::uint32_t argument_count;
};

inline constexpr std::uint32_t function_table_magic = 0x4C53564Du;  // "MVSL"
inline constexpr std::uint32_t function_table_abi_version = 3;

struct FunctionTable {
  std::uint32_t magic;
  std::uint32_t abi_version;
  std::uint32_t argument_table_bytes;
  std::uint32_t function_entry_bytes;
  const FunctionEntry* const* entries;
  std::size_t count;
};

// The table over these entries, stamped with this build's record layout.
template <std::size_t N>
constexpr FunctionTable function_table(const FunctionEntry* const (&entries)[N]) {
  return {function_table_magic, function_table_abi_version, sizeof(ArgumentTable), sizeof(FunctionEntry), entries, N};
}

// The C entry point of a library file: returns its function table.
inline constexpr const char* library_entry_point = "morvalen_shader_library";
extern "C" {
using LibraryEntryPoint = const FunctionTable* (*)();
}

// Whether a table was built from these very records.
constexpr bool is_compatible(const FunctionTable& table) {
  return table.magic == function_table_magic && table.abi_version == function_table_abi_version &&
         table.argument_table_bytes == sizeof(ArgumentTable) && table.function_entry_bytes == sizeof(FunctionEntry);
}

}  // namespace morvalen::shaders
