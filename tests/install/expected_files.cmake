# rpk_expected_files(list package...): the files of installed_files.txt that the packages named
# hold, sorted, in list; WINDOW_MODULE stands for the window module's path (the variable
# WINDOW_MODULE of the caller).
function(rpk_expected_files variable)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/installed_files.txt lines)
  set(files)
  set(package "")
  foreach(line ${lines})
    if(line MATCHES "^\\[(.+)\\]$")
      set(package ${CMAKE_MATCH_1})
    elseif(NOT line MATCHES "^#" AND NOT line STREQUAL "" AND package IN_LIST ARGN)
      if(line STREQUAL "WINDOW_MODULE")
        set(line ${WINDOW_MODULE})
      endif()
      list(APPEND files ${line})
    endif()
  endforeach()
  list(SORT files)
  set(${variable} ${files} PARENT_SCOPE)
endfunction()

# rpk_expect_same(what expected actual): fails with both lists when they differ.
function(rpk_expect_same what expected actual)
  if(NOT "${expected}" STREQUAL "${actual}")
    string(REPLACE ";" "\n  " expected "${expected}")
    string(REPLACE ";" "\n  " actual "${actual}")
    message(FATAL_ERROR "${what}: expected\n  ${expected}\nbut found\n  ${actual}")
  endif()
endfunction()

# rpk_run(output command...): runs the command, fails the test when it fails.
function(rpk_run variable)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "${line} failed (${status}):\n${output}${errors}")
  endif()
  set(${variable} "${output}" PARENT_SCOPE)
endfunction()
