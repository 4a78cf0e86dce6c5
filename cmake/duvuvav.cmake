# Helpers shared by every folder's build.

# duv_library(folder deps...): a static library of every .cpp in the folder
# (and its subfolders), fuzz targets excepted. An empty folder still yields a
# library so that links stay uniform while subsystems are filled in.
function(duv_library name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${name}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_fuzz\\.cpp$")
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(duv_${name} STATIC ${srcs})
  target_include_directories(duv_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(duv_${name} PRIVATE ${DUV_WARNINGS})
  foreach(dep IN LISTS ARGN)
    target_link_libraries(duv_${name} PUBLIC duv_${dep})
  endforeach()
endfunction()

# duv_fuzz_target(name source libs...): a corpus replayer that ctest runs on
# every build (tests/corpus/<name>/), and with DUV_FUZZ a libFuzzer binary.
function(duv_fuzz_target name source)
  if(DUV_FUZZ)
    add_executable(fuzz_${name} ${source})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
    return()
  endif()
  add_executable(fuzz_replay_${name} ${source} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
  target_compile_options(fuzz_replay_${name} PRIVATE ${DUV_WARNINGS})
  target_link_libraries(fuzz_replay_${name} PRIVATE ${ARGN})
  add_test(NAME fuzz_replay_${name}
           COMMAND fuzz_replay_${name} ${PROJECT_SOURCE_DIR}/tests/corpus/${name})
endfunction()
