#pragma once

#include <string_view>

#include "shaders/ShaderAbi.h"

// The shader library: every compute function of the engine, found by name.
//
// How a function joins the library (three steps, all explicit):
//   1. Write it in its own file shaders/<Name>Function.cpp as a class described in
//      shaders/ComputeFunction.h, and define its entry there, after including this header:
//        constinit const FunctionEntry kernel_example = function_entry<Example>("kernel_example");
//   2. Add the line MORVALEN_SHADER_FUNCTION(kernel_example) to shaders/FunctionList.inc.
//   3. Add the file to MORVALEN_SHADER_SOURCES in shaders/CMakeLists.txt.
// The list is explicit on purpose: a function that registered itself from a static initialiser
// would be dropped silently by the linker, which leaves out of a static library every object
// file that nothing references. The same list serves the engine's built-in library and the
// library file "default_x86_64.metallib" of the bundle.
namespace morvalen::shaders {

#define MORVALEN_SHADER_FUNCTION(symbol) extern const FunctionEntry symbol;
#include "shaders/FunctionList.inc"
#undef MORVALEN_SHADER_FUNCTION

// The table of every function on the list.
const FunctionTable& builtin_function_table();

// The entry of that name in the table, or null.
const FunctionEntry* find_function(const FunctionTable& table, std::string_view name);

}  // namespace morvalen::shaders
