#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gpu/TextureDesc.h"
#include "gpu/TextureHolder.h"

// The binding cases: for each function of the shader library, a run of the host code that
// dispatches it. The binding test (tests/shaders/bindings/BindingTest.cpp) checks their bindings
// against the functions' declared arguments; the compute-function fuzzer takes their dispatches
// as the shapes of its own.
namespace morvalen::test::bindings {

// What a case runs on: the test's command queue, and small textures.
class BindingContext {
public:
  explicit BindingContext(const void* queue) : queue_(queue) {}

  const void* queue() const { return queue_; }
  // An rgba32float texture of mid grey, opaque.
  std::shared_ptr<TextureHolder> texture(std::size_t width = 4, std::size_t height = 4) const;
  // An empty texture to write into.
  std::shared_ptr<TextureHolder> target(std::size_t width = 4, std::size_t height = 4,
                                        TextureDesc::PixelFormat format = TextureDesc::rgba32float) const;

private:
  const void* queue_;
};

// One run of host code that dispatches `function`. Its dispatches of that function must bind
// every argument the function declares, except those named in `optional` (bound only in some
// modes), with the declared kind at the declared index, and bytes or buffers of at least the
// declared size; nothing else. Every declared argument, optional ones included, must be bound by
// at least one dispatch of the function's cases, so a case runs each mode that binds more.
// Dispatches of other functions made on the way are checked by those functions' own cases.
struct BindingCase {
  std::string function;
  std::function<void(const BindingContext&)> run;
  std::vector<std::string> optional = {};
};

using BindingCases = std::vector<BindingCase>;

// The cases of every family (Families.inc), made once.
const BindingCases& all_binding_cases();

}  // namespace morvalen::test::bindings
