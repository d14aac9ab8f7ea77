// A shader library file that has the pass function but none of the patch overlay functions, as
// a library from an older build would: every pass of a patch kernel fails to find its function.
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {
namespace {

constexpr const FunctionEntry* entries[] = {&kernel_morvalen_pass};

constexpr FunctionTable table = function_table(entries);

}  // namespace
}  // namespace morvalen::shaders

extern "C" [[gnu::visibility("default")]] const morvalen::shaders::FunctionTable* morvalen_shader_library() {
  return &morvalen::shaders::table;
}
