# Helpers that every subsystem folder uses to declare its library, tests and benchmarks.

# morvalen_library(<name> SOURCES ... [DEPS ...])
# A static library whose include root is the project's source folder, so headers are included
# by their path from the top ("common/Error.h").
function(morvalen_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(MORVALEN_FUZZ)
    target_compile_options(${name} PRIVATE ${MORVALEN_COVERAGE_FLAGS})
    target_link_libraries(${name} PUBLIC morvalen_fuzz_coverage)
  endif()
endfunction()

# morvalen_test(<name> SOURCES ... [DEPS ...])
# One GoogleTest executable; its cases are listed to CTest when the tests run.
function(morvalen_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Test code itself needs no heavy optimisation (the code under test keeps its own flags);
  # this keeps the template-heavy test units quick to compile.
  target_compile_options(${name} PRIVATE -O1)
  target_compile_definitions(${name} PRIVATE
    MORVALEN_TEST_BUNDLE_DIR="${MORVALEN_BUNDLE_DIR}"
    MORVALEN_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

# morvalen_bench(<name> SOURCES ... [DEPS ...])
function(morvalen_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# morvalen_shader_module(<name> SOURCES ... [OUTPUT_NAME name] [OUTPUT_DIRECTORY dir])
# A shader library file: a loadable module over the library's functions whose C entry point (in
# one of SOURCES) hands out a function table. Named <OUTPUT_NAME or name>.metallib.
function(morvalen_shader_module name)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES} $<TARGET_OBJECTS:morvalen_shader_objects>)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE TBB::tbb)
  target_compile_options(${name} PRIVATE ${MORVALEN_SIMD_FLAGS})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX .metallib CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
endfunction()
