# Adds every direct subfolder of the current folder that has a CMakeLists.txt, in name order,
# so that each area of the tree owns its own build file.
function(rpk_add_subdirectories)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  file(GLOB lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list ${lists})
    get_filename_component(folder ${list} DIRECTORY)
    if(folder IN_LIST ARG_EXCEPT)
      continue()
    endif()
    add_subdirectory(${folder})
  endforeach()
endfunction()
