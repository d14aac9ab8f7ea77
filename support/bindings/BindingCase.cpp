#include "support/bindings/BindingCase.h"

#include <utility>
#include <vector>

namespace morvalen::test::bindings {

#define MORVALEN_BINDING_FAMILY(family) BindingCases family();
#include "support/bindings/Families.inc"
#undef MORVALEN_BINDING_FAMILY

namespace {

TextureDesc desc_of(std::size_t width, std::size_t height, TextureDesc::PixelFormat format) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.pixel_format = format;
  desc.type = height == 1 ? TextureDesc::type_1d : TextureDesc::type_2d;
  return desc;
}

}  // namespace

std::shared_ptr<TextureHolder> BindingContext::texture(std::size_t width, std::size_t height) const {
  std::vector<float> texels(width * height * 4, 0.5f);
  for (std::size_t i = 3; i < texels.size(); i += 4) texels[i] = 1.0f;
  return desc_of(width, height, TextureDesc::rgba32float).make(queue_, texels.data());
}

std::shared_ptr<TextureHolder> BindingContext::target(std::size_t width, std::size_t height,
                                                      TextureDesc::PixelFormat format) const {
  return desc_of(width, height, format).make(queue_);
}

const BindingCases& all_binding_cases() {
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
