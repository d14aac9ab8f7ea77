# Every third-party dependency, found once for the whole project. All come from Debian's packages
# (scripts/install-deps.sh).

find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(TBB REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(cereal REQUIRED)
find_package(Armadillo REQUIRED)
# Images are decoded through each format's own library (common/image/): OpenEXR's core library
# reads OpenEXR images, its C++ library writes them.
find_package(OpenEXR 3.1 REQUIRED CONFIG)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF 4.5 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)

# Debian ships OpenCV's module libraries without a CMake package unless the whole of
# libopencv-dev is installed; the three modules the system uses are found directly. The system's
# own code links the core and imgproc only: it loads the image codecs when it first needs them
# (common/ImageCodecs.h). Tests and tools that call the codecs directly link OpenCV::imgcodecs.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(module core imgproc imgcodecs)
  find_library(OPENCV_${module}_LIBRARY opencv_${module} REQUIRED)
endforeach()
add_library(morvalen_opencv INTERFACE)
target_link_libraries(morvalen_opencv INTERFACE ${OPENCV_core_LIBRARY} ${OPENCV_imgproc_LIBRARY})
target_include_directories(morvalen_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
add_library(OpenCV::morvalen ALIAS morvalen_opencv)
add_library(morvalen_opencv_imgcodecs INTERFACE)
target_link_libraries(morvalen_opencv_imgcodecs INTERFACE morvalen_opencv ${OPENCV_imgcodecs_LIBRARY})
add_library(OpenCV::imgcodecs ALIAS morvalen_opencv_imgcodecs)

add_library(morvalen_armadillo INTERFACE)
target_include_directories(morvalen_armadillo SYSTEM INTERFACE ${ARMADILLO_INCLUDE_DIRS})
# Only fixed-size vectors and matrices are used: no BLAS or LAPACK is needed.
target_compile_definitions(morvalen_armadillo INTERFACE ARMA_DONT_USE_WRAPPER ARMA_DONT_USE_BLAS
  ARMA_DONT_USE_LAPACK ARMA_WARN_LEVEL=1)
add_library(Armadillo::morvalen ALIAS morvalen_armadillo)

if(MORVALEN_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(MORVALEN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
