# The fuzzing build (MORVALEN_FUZZ=ON, with MORVALEN_SANITIZE=address): every library of the
# project is compiled with GCC's coverage instrumentation and the libFuzzer harnesses of fuzz/ are
# built. Debian's libFuzzer comes from clang and expects clang's coverage callbacks; GCC emits
# `__sanitizer_cov_trace_pc` per basic block, which that libFuzzer refuses. fuzz/support/
# SanitizerCoverage.cpp maps those calls onto libFuzzer's 8-bit counters, and the build uses a copy
# of libFuzzer's archive with its own refusing callback renamed out of the way. The comparison
# callbacks (`-fsanitize-coverage=trace-cmp`) are libFuzzer's own.

if(NOT MORVALEN_FUZZ)
  return()
endif()
if(NOT MORVALEN_SANITIZE STREQUAL "address")
  message(FATAL_ERROR "MORVALEN_FUZZ needs MORVALEN_SANITIZE=address")
endif()

find_file(MORVALEN_LIBFUZZER libFuzzer.a
  PATHS /usr/lib/llvm-14/lib /usr/lib/llvm-15/lib /usr/lib/llvm-16/lib
  NO_DEFAULT_PATH REQUIRED
  DOC "libFuzzer's static library (Debian package libfuzzer-14-dev)")
find_program(MORVALEN_OBJCOPY objcopy REQUIRED)

set(MORVALEN_COVERAGE_FLAGS -fsanitize-coverage=trace-pc,trace-cmp)

set(MORVALEN_LIBFUZZER_GCC ${PROJECT_BINARY_DIR}/fuzz/libFuzzerGcc.a)
add_custom_command(
  OUTPUT ${MORVALEN_LIBFUZZER_GCC}
  COMMAND ${MORVALEN_OBJCOPY} --redefine-sym __sanitizer_cov_trace_pc=__libfuzzer_refused_trace_pc
          ${MORVALEN_LIBFUZZER} ${MORVALEN_LIBFUZZER_GCC}
  DEPENDS ${MORVALEN_LIBFUZZER}
  COMMENT "Preparing libFuzzer for GCC's coverage callbacks"
  VERBATIM)
add_custom_target(morvalen_libfuzzer_gcc DEPENDS ${MORVALEN_LIBFUZZER_GCC})
add_library(morvalen_libfuzzer STATIC IMPORTED GLOBAL)
set_target_properties(morvalen_libfuzzer PROPERTIES IMPORTED_LOCATION ${MORVALEN_LIBFUZZER_GCC})
add_dependencies(morvalen_libfuzzer morvalen_libfuzzer_gcc)

# The callbacks every instrumented library calls; not instrumented itself, and linked into every
# program of this build, fuzzer or not.
add_library(morvalen_fuzz_coverage STATIC ${PROJECT_SOURCE_DIR}/fuzz/support/SanitizerCoverage.cpp)
target_compile_options(morvalen_fuzz_coverage PRIVATE -fno-sanitize=all -O2)
