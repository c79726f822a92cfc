# rpk_expected_files(list): the files of installed_files.txt, sorted, in list.
function(rpk_expected_files variable)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/installed_files.txt lines)
  set(files)
  foreach(line ${lines})
    if(NOT line MATCHES "^#" AND NOT line STREQUAL "")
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
