// The C entry point of the shader library file: the device loads the file and asks it for its
// function table.
#include "shaders/runtime/Registry.h"

extern "C" [[gnu::visibility("default")]] const morvalen::shaders::FunctionTable* morvalen_shader_library() {
  return &morvalen::shaders::builtin_function_table();
}
