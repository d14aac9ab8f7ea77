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

// The device had no memory for a texture or buffer within its limits, or for loading a shader
// library: the machine ran out of it.
class out_of_memory : public memory_exception {
public:
  using memory_exception::memory_exception;
};

// Whether an exception says that the machine ran out of memory: texture::out_of_memory, a
// std::bad_alloc, or OpenCV's cv::Exception of cv::Error::StsNoMem.
bool ran_out_of_memory(const std::exception& error);

}  // namespace morvalen::texture
