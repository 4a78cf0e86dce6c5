# A fuzz target sits beside its reader as <folder>/<name>_fuzz.cpp; its corpus
# is tests/corpus/<name>/ (seeds and every input that ever failed).
foreach(folder IN ITEMS platform system storage vm compiler ui views modes query tools output editor builtins)
  file(GLOB_RECURSE fsrcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*_fuzz.cpp)
  foreach(src IN LISTS fsrcs)
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" fname ${stem})
    duv_fuzz_target(${fname} ${src} duv_${folder})
  endforeach()
endforeach()
