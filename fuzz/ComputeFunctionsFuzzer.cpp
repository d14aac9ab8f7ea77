// The compute functions of the shader library, called with arguments drawn from the input. The
// binding cases (the host code of every function, which the binding test checks) are run once
// under the dispatch trace; each dispatch they make is a template: the function, its textures
// (index, size, format, type) and its bytes and buffers as the host bound them. An input picks a
// template, gives each texture a shape of its own and contents (plain, ramps, or NaN, ±Inf and
// huge values), picks the grid, and overwrites words of the bound bytes and buffers (sizes,
// radii, offsets, modes, floats: NaN, ±Inf, huge, negative, or any four bytes).
// Properties: the function refuses or runs; it reads and writes nothing outside its textures and
// buffers (AddressSanitizer), ends in time and allocates nothing that grows with an argument
// (libFuzzer's timeout and allocation limit).
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "mtl/Device.h"
#include "mtl/DispatchTrace.h"
#include "mtl/SystemDevices.h"
#include "mtl/Texture.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/Texture.h"
#include "support/Harness.h"
#include "support/Queue.h"
#include "support/TempHome.h"
#include "support/bindings/BindingCase.h"

namespace {

namespace fuzz = morvalen::fuzz;
namespace mtl = morvalen::mtl;
namespace shaders = morvalen::shaders;
using Kind = mtl::TracedBinding::Kind;

// A dispatch the host code made, with the library entry of its function.
struct Template {
  const shaders::FunctionEntry* entry;
  mtl::TracedDispatch dispatch;
};

// What makes two dispatches of a function different as templates: the kinds, indices, sizes and
// formats of what they bind. Their values are the input's to choose.
std::string signature(const mtl::TracedDispatch& dispatch) {
  std::string text = dispatch.function;
  for (const mtl::TracedBinding& binding : dispatch.bindings) {
    text += "|" + std::to_string(static_cast<int>(binding.kind)) + ":" + std::to_string(binding.index) + ":" +
            std::to_string(binding.size.width) + "x" + std::to_string(binding.size.height) + "x" +
            std::to_string(binding.size.depth) + ":" + std::to_string(static_cast<int>(binding.pixel_format)) + ":" +
            std::to_string(binding.length);
  }
  return text;
}

std::vector<Template> record_templates() {
  const morvalen::test::bindings::BindingContext gpu(fuzz::command_queue());
  std::vector<Template> templates;
  std::set<std::string> seen;
  for (const auto& binding_case : morvalen::test::bindings::all_binding_cases()) {
    mtl::ScopedDispatchTrace trace;
    binding_case.run(gpu);
    for (mtl::TracedDispatch& dispatch : trace.records(gpu.queue())) {
      const shaders::FunctionEntry* entry =
          shaders::find_function(shaders::builtin_function_table(), dispatch.function);
      if (entry == nullptr || !seen.insert(signature(dispatch)).second) continue;
      templates.push_back({entry, std::move(dispatch)});
    }
  }
  const shaders::FunctionTable& table = shaders::builtin_function_table();
  for (std::size_t i = 0; i < table.count; ++i) {
    const bool covered = std::ranges::any_of(
        templates, [&](const Template& t) { return t.dispatch.function == table.entries[i]->name; });
    fuzz::require(covered, "every function of the library has a template", table.entries[i]->name);
  }
  return templates;
}

// The templates, recorded with a home folder of their own that stays for the process's life.
struct Templates {
  morvalen::test::TempHome home;
  std::vector<Template> all = record_templates();
};

const std::vector<Template>& templates() {
  static const Templates* recorded = new Templates;
  return recorded->all;
}

// The input, read from the front; zeros once it is used up.
class Reader {
public:
  Reader(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const std::uint8_t value = rest_.front();
    rest_ = rest_.subspan(1);
    return value;
  }
  std::uint32_t word() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byte();
    return value;
  }
  bool empty() const { return rest_.empty(); }

private:
  std::span<const std::uint8_t> rest_;
};

// Shapes a texture may take, by its type; the first keeps the host's shape. The long sides span
// two 128-column blocks and part of a third; longer ones add nothing but time: a window across
// every row of a texture resampled from the other long shape costs the square of the long side
// times the resampling taps (520 rows took over ten seconds instrumented, 260 a quarter of it).
mtl::Size shape_of(const mtl::TracedBinding& binding, std::uint8_t choice) {
  static constexpr std::array<mtl::Size, 6> flat = {
      {{260, 3, 1}, {3, 260, 1}, {1, 1, 1}, {130, 2, 1}, {2, 130, 1}, {5, 4, 1}}};
  static constexpr std::array<mtl::Size, 5> lines = {{{1, 1, 1}, {3, 1, 1}, {520, 1, 1}, {17, 1, 1}, {2, 1, 1}}};
  static constexpr std::array<mtl::Size, 5> volumes = {{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {5, 5, 5}, {4, 2, 3}}};
  if (choice % 8 == 0) return binding.size;
  const std::size_t pick = choice % 8 - 1;
  switch (binding.texture_type) {
    case mtl::TextureType::type_1d:
      return lines[pick % lines.size()];
    case mtl::TextureType::type_3d:
      return volumes[pick % volumes.size()];
    default:
      return flat[pick % flat.size()];
  }
}

mtl::PixelFormat format_of(const mtl::TracedBinding& binding, std::uint8_t choice) {
  static constexpr mtl::PixelFormat others[] = {mtl::PixelFormat::rgba32_float, mtl::PixelFormat::rgba16_float,
                                                mtl::PixelFormat::rgba8_unorm, mtl::PixelFormat::bgra8_unorm,
                                                mtl::PixelFormat::rgba16_uint};
  if ((choice & 0x80) == 0) return binding.pixel_format;
  return others[(choice >> 3) % std::size(others)];
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Texel contents: a value per position, by the fill the input chose.
shaders::float4 texel_value(std::uint8_t fill, std::size_t x, std::size_t y, std::size_t z) {
  static constexpr float specials[] = {nan, inf, -inf, 3.0e38f, -3.0e38f, -1.0f, 0.0f, 1.0e-40f};
  const float ramp = static_cast<float>((x * 7 + y * 3 + z * 5) % 17) / 16.0f;
  switch (fill % 4) {
    case 0:
      return {0.5f, 0.5f, 0.5f, 1.0f};
    case 1:
      return {ramp, 1.0f - ramp, ramp * ramp, 1.0f};
    case 2: {
      const std::size_t i = x + y * 3 + z * 5;
      return {specials[i % 8], ramp, specials[(i + 3) % 8], (i % 2) != 0 ? 1.0f : specials[(i + 5) % 8]};
    }
    default:
      return {ramp * 4.0f - 2.0f, ramp * 100.0f, -ramp, ramp};
  }
}

std::shared_ptr<mtl::Texture> make_texture(const mtl::TracedBinding& binding, Reader& input, std::uint8_t fill) {
  const std::uint8_t choice = input.byte();
  const mtl::Size size = shape_of(binding, choice);
  mtl::TextureDescriptor descriptor;
  descriptor.texture_type = binding.texture_type;
  descriptor.pixel_format = format_of(binding, choice);
  descriptor.width = size.width;
  descriptor.height = size.height;
  descriptor.depth = size.depth;
  descriptor.usage = binding.usage | mtl::usage::shader_read | mtl::usage::shader_write;
  static const auto device = mtl::create_system_default_device();
  auto texture = device->new_texture(descriptor);
  fuzz::require(texture != nullptr, "a small texture can be made");
  const shaders::Texture texels(texture->argument());
  for (std::size_t z = 0; z < size.depth; ++z) {
    for (std::size_t y = 0; y < size.height; ++y) {
      for (std::size_t x = 0; x < size.width; ++x) texels.write(texel_value(fill, x, y, z), x, y, z);
    }
  }
  return texture;
}

// Values that break arithmetic, as 32-bit words: floats, then integers.
constexpr std::uint32_t special_words[] = {
    std::bit_cast<std::uint32_t>(nan),
    std::bit_cast<std::uint32_t>(inf),
    std::bit_cast<std::uint32_t>(-inf),
    std::bit_cast<std::uint32_t>(3.0e38f),
    std::bit_cast<std::uint32_t>(-3.0e38f),
    std::bit_cast<std::uint32_t>(1.0e9f),
    std::bit_cast<std::uint32_t>(-1.0f),
    std::bit_cast<std::uint32_t>(0.0f),
    std::bit_cast<std::uint32_t>(0.5f),
    std::bit_cast<std::uint32_t>(2.0f),
    std::bit_cast<std::uint32_t>(1.0e-30f),
    std::bit_cast<std::uint32_t>(-0.5f),
    0u,
    1u,
    2u,
    3u,
    7u,
    255u,
    0x7fffffffu,
    0x80000000u,
    0xffffffffu,
    1000000u,
    65536u,
    0xfffffffeu,
};

// Overwrites words of the bound bytes and buffers: each change is a target byte, a word byte and
// a value byte (a special word, or the next four bytes of the input).
void mutate(std::vector<std::vector<std::byte>>& blocks, Reader& input) {
  if (blocks.empty()) return;
  while (!input.empty()) {
    std::vector<std::byte>& block = blocks[input.byte() % blocks.size()];
    const std::size_t words = block.size() / 4;
    const std::size_t word = words == 0 ? 0 : input.byte() % words;
    const std::uint8_t code = input.byte();
    const std::uint32_t value = code < std::size(special_words) ? special_words[code] : input.word();
    if (words != 0) std::memcpy(block.data() + word * 4, &value, 4);
  }
}

// The grid: the host's, a texture's size (and a few threads more), or one thread.
shaders::Grid grid_of(const mtl::TracedDispatch& dispatch, const std::vector<std::shared_ptr<mtl::Texture>>& textures,
                      std::uint8_t choice) {
  if (choice % 4 == 0 || textures.empty()) {
    return {dispatch.threadgroups.width * dispatch.threads_per_threadgroup.width,
            dispatch.threadgroups.height * dispatch.threads_per_threadgroup.height,
            dispatch.threadgroups.depth * dispatch.threads_per_threadgroup.depth};
  }
  if (choice % 4 == 1) return {1, 1, 1};
  const mtl::Texture& texture = *textures[(choice >> 2) % textures.size()];
  const std::size_t more = choice % 4 == 3 ? (choice >> 5) + 1 : 0;
  return {texture.width() + more, texture.height() + more, texture.depth()};
}

}  // namespace

// Running the binding cases takes seconds: done before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  templates();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<Template>& all = templates();
  Reader input(data, size);
  const std::size_t pick = (std::size_t{input.byte()} << 8 | input.byte()) % all.size();
  const Template& chosen = all[pick];
  const std::uint8_t fill = input.byte();
  const std::uint8_t grid_choice = input.byte();

  shaders::ArgumentTable table{};
  std::vector<std::shared_ptr<mtl::Texture>> textures;
  std::vector<std::vector<std::byte>> blocks;
  std::vector<std::uint32_t> block_indices;
  for (const mtl::TracedBinding& binding : chosen.dispatch.bindings) {
    if (binding.kind == Kind::texture) {
      textures.push_back(make_texture(binding, input, fill));
      table.textures[binding.index] = textures.back()->argument();
    } else {
      blocks.push_back(binding.bytes);
      block_indices.push_back(binding.index);
    }
  }
  mutate(blocks, input);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // Bytes live where nothing else does, so that a read past their end is caught.
    table.buffers[block_indices[i]] = {blocks[i].empty() ? nullptr : blocks[i].data(), blocks[i].size()};
  }

  try {
    chosen.entry->run(table, grid_of(chosen.dispatch, textures, grid_choice));
  } catch (const std::exception&) {
    // Arguments that do not fit are refused; the device marks the command buffer as failed.
  }
  return 0;
}
