# Files that a unity build compiles on their own (MORVALEN_UNITY_BUILD): their file-local names
# (helpers and constants in anonymous namespaces, test fixtures and case tables) are those of
# another file of the same target and would clash in one batch, or a using-directive of theirs
# would reach the files batched after them. Paths from the project's root.
# The plain build compiles every file on its own, so such a clash shows only in the unity build:
# add the file here.
set(MORVALEN_UNBATCHED_SOURCES
  damage/images/morvalen_hairs.cpp
  damage/images/morvalen_scratches.cpp
  filters/OpticalResolution.cpp
  fxplug/effects/GateWeave.cpp
  lutfiles/MLutXmp.cpp
  tests/damage/DefaultDamageLookTest.cpp
  tests/filters/FastBlurTest.cpp
  tests/filters/GaussianBlurTest.cpp
  tests/fxplug/PluginStateTest.cpp
  tests/kernels/grain/GrainStagesTest.cpp
  tests/kernels/look/LookKernelTest.cpp
  tests/kernels/overlay/FalseColorsKernelTest.cpp
  tests/lutfiles/BlowfishTest.cpp
  tests/mtl/DeviceTest.cpp
  tests/processor/PostTest.cpp
  tests/state/ClassVersionsTest.cpp
)

# Every folder of the build, for the property is kept per folder that declares a target.
function(morvalen_build_folders folder out)
  set(folders ${folder})
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    morvalen_build_folders(${subfolder} below)
    list(APPEND folders ${below})
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

if(MORVALEN_UNITY_BUILD)
  morvalen_build_folders(${PROJECT_SOURCE_DIR} folders)
  foreach(source IN LISTS MORVALEN_UNBATCHED_SOURCES)
    set(path ${PROJECT_SOURCE_DIR}/${source})
    if(NOT EXISTS ${path})
      continue()  # removed or renamed since: nothing left to keep apart
    endif()
    # The file's own folder and the folders above it: whichever declares its target.
    set(declaring)
    foreach(folder IN LISTS folders)
      cmake_path(IS_PREFIX folder ${path} NORMALIZE above)
      if(above)
        list(APPEND declaring ${folder})
      endif()
    endforeach()
    set_source_files_properties(${path} DIRECTORY ${declaring} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endif()
