#pragma once

#include <stdexcept>
#include <string>

namespace morvalen::mtl {

// A call that breaks the rules of the GPU object model (what the platform's API validation
// stops): an argument index out of range, a region outside a texture, encoding on an ended
// encoder. Always a programming error of the caller.
class ValidationError : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

[[noreturn]] inline void validation_failure(const std::string& what) {
  throw ValidationError("GPU validation: " + what);
}

}  // namespace morvalen::mtl
