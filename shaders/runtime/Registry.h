#pragma once

#include <string_view>

#include "shaders/abi/ShaderAbi.h"

// The shader library: every compute function of the engine, found by name.
//
// How a function joins the library (three files, all explicit):
//   1. Its contract, shaders/abi/<family>/<Name>.h, included by the function and by its host
//      kernel alike: the name, an enum of its argument indices, the `arguments` reflection table
//      (name, index, kind, and the size of every value bound as bytes) and the byte records it
//      receives, with their offsets checked at compile time (shaders/abi/filters/Pass.h).
//   2. The function, shaders/<family>/<Name>Function.cpp: a class as described in
//      runtime/ComputeFunction.h whose `arguments` is the contract's table, and its entry,
//      defined after including this header:
//        constinit const FunctionEntry kernel_example = function_entry<Example>(abi::example::name);
//      Every *Function.cpp under a family folder is compiled into the library.
//   3. The line MORVALEN_SHADER_FUNCTION(kernel_example) in shaders/FunctionList.inc.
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
