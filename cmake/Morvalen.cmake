# Helpers that every subsystem folder uses to declare its library, tests and benchmarks.

# morvalen_batch_sources(<target>)
# With MORVALEN_UNITY_BUILD, the target's sources are compiled in batches of
# MORVALEN_UNITY_BATCH_SIZE files, each batch as one translation unit. Files name their contracts
# by file-scope namespace aliases ("namespace contract = shaders::abi::warp;"): a file whose alias
# would name another namespace than the same alias of a file already batched is compiled on its
# own. So is any file that its folder marks with SKIP_UNITY_BUILD_INCLUSION (other file-local
# names that clash). Files with their own compile options are left out by CMake itself.
function(morvalen_batch_sources target)
  if(NOT MORVALEN_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${MORVALEN_UNITY_BATCH_SIZE})
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE path)
    if(NOT path MATCHES "\\.cpp$" OR NOT EXISTS ${path})
      continue()
    endif()
    file(STRINGS ${path} aliases REGEX "^namespace [A-Za-z0-9_]+ = [^;]+;")
    set(clashes FALSE)
    foreach(alias IN LISTS aliases)
      string(REGEX MATCH "^namespace ([A-Za-z0-9_]+) = ([^;]+);" alias "${alias}")
      if(DEFINED batched_alias_${CMAKE_MATCH_1} AND NOT batched_alias_${CMAKE_MATCH_1} STREQUAL CMAKE_MATCH_2)
        set(clashes TRUE)
      endif()
    endforeach()
    if(clashes)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    foreach(alias IN LISTS aliases)
      string(REGEX MATCH "^namespace ([A-Za-z0-9_]+) = ([^;]+);" alias "${alias}")
      set(batched_alias_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endforeach()
  endforeach()
endfunction()

# morvalen_share_precompiled_headers(<target> LIBRARY|TEST)
# With MORVALEN_PRECOMPILED_HEADERS, the heavy third-party headers are compiled once for every
# library and once for every test program (these have their own options), and each target of the
# kind reuses that header. GCC takes a precompiled header only in a compilation with the same
# options and the same definitions of the macros it reads, so the target gets the include folders
# and definitions of those headers' libraries too; a header it cannot take would show as a
# -Winvalid-pch warning. cereal is left out: state/JsonArchive.h configures it with macros that
# must come before its headers.
set(MORVALEN_PCH_LIBRARY_HEADERS
  <nlohmann/json.hpp> <opencv2/core.hpp> <opencv2/imgcodecs.hpp> <SQLiteCpp/SQLiteCpp.h>)
set(MORVALEN_PCH_TEST_HEADERS ${MORVALEN_PCH_LIBRARY_HEADERS} <gtest/gtest.h>)
set(MORVALEN_PCH_LIBRARY_DEPS nlohmann_json::nlohmann_json morvalen_opencv SQLiteCpp)
set(MORVALEN_PCH_TEST_DEPS ${MORVALEN_PCH_LIBRARY_DEPS} GTest::gtest)

function(morvalen_share_precompiled_headers target kind)
  if(NOT MORVALEN_PRECOMPILED_HEADERS)
    return()
  endif()
  set(owner morvalen_pch_${kind})
  if(NOT TARGET ${owner})
    set(source ${PROJECT_BINARY_DIR}/pch/${owner}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled header that the targets of its kind share.\n")
    add_library(${owner} OBJECT ${source})
    target_precompile_headers(${owner} PRIVATE ${MORVALEN_PCH_${kind}_HEADERS})
    target_link_libraries(${owner} PRIVATE ${MORVALEN_PCH_${kind}_DEPS})
    morvalen_kind_options(${owner} ${kind})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  foreach(dependency IN LISTS MORVALEN_PCH_${kind}_DEPS)
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:${dependency},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${dependency},INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${dependency},INTERFACE_COMPILE_OPTIONS>)
  endforeach()
endfunction()

# morvalen_kind_options(<target> LIBRARY|TEST)
# The compile options and definitions that every library, or every test program, gets.
function(morvalen_kind_options target kind)
  if(kind STREQUAL "LIBRARY")
    if(MORVALEN_FUZZ)
      target_compile_options(${target} PRIVATE ${MORVALEN_COVERAGE_FLAGS})
    endif()
  else()
    # Test code itself needs no heavy optimisation (the code under test keeps its own flags);
    # this keeps the template-heavy test units quick to compile.
    target_compile_options(${target} PRIVATE -O1)
    if(MORVALEN_SANITIZE STREQUAL "address")
      # The test programs' own code is compiled with the address checks only; the code under test
      # keeps the undefined-behaviour checks too, which would nearly double the compile time of
      # the template-heavy test units.
      target_compile_options(${target} PRIVATE -fno-sanitize=undefined,float-cast-overflow)
    endif()
    target_compile_definitions(${target} PRIVATE
      MORVALEN_TEST_BUNDLE_DIR="${MORVALEN_BUNDLE_DIR}"
      MORVALEN_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests")
  endif()
endfunction()

# morvalen_batch_by_folder(<target>)
# With MORVALEN_UNITY_BUILD, batches the target's sources folder by folder: no batch mixes the
# files of two folders, so a library whose sources come from a folder and its back end (whose
# headers declare classes of the same names in a namespace of their own) never batches a file of
# the one after files of the other, however many files either has. Files kept out of the batches
# stay out.
function(morvalen_batch_by_folder target)
  if(NOT MORVALEN_UNITY_BUILD)
    return()
  endif()
  get_target_property(target_folder ${target} SOURCE_DIR)
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_folder} OUTPUT_VARIABLE path)
    if(NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(skipped ${path} DIRECTORY ${target_folder} SKIP_UNITY_BUILD_INCLUSION)
    if(skipped)
      continue()
    endif()
    cmake_path(GET path PARENT_PATH folder)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR batch "${count_${key}} / ${MORVALEN_UNITY_BATCH_SIZE}")
    math(EXPR count_${key} "${count_${key}} + 1")
    cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE name)
    string(MAKE_C_IDENTIFIER "${name}_${batch}" group)
    set_source_files_properties(${path} DIRECTORY ${target_folder} PROPERTIES UNITY_GROUP ${group})
  endforeach()
endfunction()

# morvalen_library(<name> SOURCES ... [DEPS ...])
# A static library whose include root is the project's source folder, so headers are included
# by their path from the top ("common/Error.h").
function(morvalen_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  morvalen_kind_options(${name} LIBRARY)
  morvalen_batch_sources(${name})
  morvalen_share_precompiled_headers(${name} LIBRARY)
  if(MORVALEN_FUZZ)
    target_link_libraries(${name} PUBLIC morvalen_fuzz_coverage)
  endif()
endfunction()

# morvalen_build_tool(<target>)
# A program that the build runs to generate sources, or a library of such programs. Sanitizer
# builds compile it uninstrumented and optimised: what it writes does not depend on the build,
# and instrumented, drawing the embedded images took two minutes under ThreadSanitizer.
function(morvalen_build_tool target)
  if(NOT MORVALEN_SANITIZE STREQUAL "")
    target_compile_options(${target} PRIVATE -O2 -fno-sanitize=all)
    target_link_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

# morvalen_test(<name> SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest executable; its cases are listed to CTest when the tests run, or with
# MORVALEN_TEST_WHOLE_PROGRAMS the program is one test. LABELS go to every test of the program,
# so that `ctest -L` picks the same programs in both forms.
function(morvalen_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  morvalen_kind_options(${name} TEST)
  morvalen_batch_sources(${name})
  morvalen_share_precompiled_headers(${name} TEST)
  if(MORVALEN_TEST_WHOLE_PROGRAMS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
  endif()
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
