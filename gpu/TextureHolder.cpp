/*
 * Creates GPU textures. Each Make form builds the Metal implementation inside one wrapper, which
 * logs any exception and rethrows it as texture::memory_exception or texture::out_of_memory. The
 * byte-span form passes its length on so the implementation can check it. The raw pointer form
 * passes the largest size_t as its length instead.
 */
#include "gpu/TextureHolder.h"

#include <limits>
#include <new>
#include <stdexcept>

#include "common/Log.h"
#include "common/OutOfMemory.h"
#include "gpu/metal/TextureHolder.h"

namespace morvalen {

namespace {

// Runs `make`, turning every failure into texture::memory_exception (texture::out_of_memory when
// the machine ran out of memory).
template <typename Make>
std::shared_ptr<TextureHolder> made(const Make& make) {
  try {
    return make();
  } catch (const texture::memory_exception& e) {
    log::error(true, "TextureHolder::Make: memory error: %s", e.what());
    throw;
  } catch (const std::bad_alloc&) {
    log::error(true, "TextureHolder::Make: out of memory");
    throw texture::out_of_memory(for_want_of_memory("Texture GPU memory allocation error"));
  } catch (const std::runtime_error& e) {
    log::error(true, "TextureHolder::Make: %s", e.what());
    throw texture::memory_exception(e.what());
  } catch (...) {
    log::error(true, "TextureHolder::Make: unknown error");
    throw texture::memory_exception("Texture GPU memory allocation error");
  }
}

// Stands for data whose length the caller cannot give, as with the raw pointer form.
constexpr std::size_t unknown_length = std::numeric_limits<std::size_t>::max();

}  // namespace

TextureHolder::~TextureHolder() = default;

std::shared_ptr<TextureHolder> TextureHolder::Make(const void* command_queue, const TextureDesc& desc,
                                                   const float* data, bool data_is_device_buffer) {
  return made([&] {
    return std::make_shared<metal::TextureHolder>(command_queue, desc, data, data_is_device_buffer, unknown_length);
  });
}

std::shared_ptr<TextureHolder> TextureHolder::Make(const void* command_queue, const TextureDesc& desc,
                                                   std::span<std::byte const> data) {
  return made([&] {
    // Thrown inside the wrapper, so a span with a null pointer surfaces as
    // texture::memory_exception carrying this message.
    if (!data.data()) throw std::runtime_error("No texture data");
    return std::make_shared<metal::TextureHolder>(command_queue, desc, data.data(), false, data.size());
  });
}

std::shared_ptr<TextureHolder> TextureHolder::Make(const void* command_queue, const void* host_texture) {
  return made([&] { return std::make_shared<metal::TextureHolder>(command_queue, host_texture); });
}

}  // namespace morvalen
