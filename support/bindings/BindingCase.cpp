/*
 * Gathers every family's binding cases into one list and makes the small textures they run on.
 * Families.inc is included twice: first to declare each family's function, then inside a static
 * initialiser that calls each one and moves its cases into a single list, built on the first call
 * and shared after that.
 */
#include "support/bindings/BindingCase.h"

#include <utility>
#include <vector>

#include "support/TextureDescs.h"

namespace morvalen::test::bindings {

#define MORVALEN_BINDING_FAMILY(family) BindingCases family();
#include "support/bindings/Families.inc"
#undef MORVALEN_BINDING_FAMILY

std::shared_ptr<TextureHolder> BindingContext::texture(std::size_t width, std::size_t height) const {
  std::vector<float> texels(width * height * 4, 0.5f);
  // Alpha sits at every fourth float, starting at index 3. A 4 × 4 texture has 64 floats, of which
  // 16 are alpha set to 1 while the rest stay 0.5.
  for (std::size_t i = 3; i < texels.size(); i += 4) texels[i] = 1.0f;
  return texture_desc(width, height, TextureDesc::rgba32float).make(queue_, texels.data());
}

std::shared_ptr<TextureHolder> BindingContext::target(std::size_t width, std::size_t height,
                                                      TextureDesc::PixelFormat format) const {
  return texture_desc(width, height, format).make(queue_);
}

const BindingCases& all_binding_cases() {
  // Function-local static, so every family's cases are built once, on the first call.
  static const BindingCases cases = [] {
    BindingCases all;
#define MORVALEN_BINDING_FAMILY(family) \
  for (BindingCase & c : family()) all.push_back(std::move(c));
#include "support/bindings/Families.inc"
#undef MORVALEN_BINDING_FAMILY
    return all;
  }();
  return cases;
}

}  // namespace morvalen::test::bindings
