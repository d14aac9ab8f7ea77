# Compiler flags shared by every target of the project.

# Several values must be bit-exact in single precision: never fuse multiply-adds.
add_compile_options(-ffp-contract=off)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-psabi)

# The CPU compute functions are written for AVX2 and convert half floats with F16C. Only the targets
# that hold such loops take these flags (the shader library and its library files); JSON, SQLite
# and the rest of the engine are built for the baseline.
set(MORVALEN_SIMD_FLAGS -mavx2 -mf16c -mfma)

# LLVM's lld links the many test programs several times faster than GNU ld, most of all the
# sanitized ones with their instrumentation (Debian's package lld); GNU ld where it is missing.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld MORVALEN_LINKS_WITH_LLD)
if(MORVALEN_LINKS_WITH_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Sanitizer builds optimise lightly and keep line tables only: they compile in half the time of
# -O2 -g and still report every finding with its source line.
if(NOT MORVALEN_SANITIZE STREQUAL "")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
endif()

if(MORVALEN_SANITIZE STREQUAL "address")
  # GCC leaves float-cast-overflow (a float converted to an integer that cannot hold it) out of
  # "undefined"; it is asked for by name. The dynamic-type check (vptr) is left out: it checks
  # every member call and cast of a polymorphic class through run-time type information, which
  # costs about a fifth of the library's compile time, and every downcast in the project is a
  # dynamic_cast, which checks itself.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize=vptr
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(MORVALEN_SANITIZE STREQUAL "thread")
  # The compute functions' rows then run on plain threads (shaders/runtime/ComputeFunction.h),
  # which the checker sees, rather than on the packaged oneTBB pool, which it does not.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT MORVALEN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "MORVALEN_SANITIZE must be empty, 'address' or 'thread'")
endif()
