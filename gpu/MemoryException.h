#pragma once

#include <exception>
#include <string>

namespace morvalen::texture {

// A texture could not be made: over the device's size limits, refused by the device, or any
// other failure inside TextureHolder::Make.
class memory_exception : public std::exception {
public:
  explicit memory_exception(std::string text) : message(std::move(text)) {}
  ~memory_exception() override = default;
  const char* what() const noexcept override { return message.c_str(); }

  std::string message;
};

}  // namespace morvalen::texture
