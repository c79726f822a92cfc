# cmake -DMANDOC=mandoc -DPAGE=page -P lint_man_page.cmake: fails on any warning or error that
# `mandoc -T lint` finds in the page.
execute_process(COMMAND ${MANDOC} -T lint -W warning ${PAGE}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT "${output}${errors}" STREQUAL "")
  message(FATAL_ERROR "mandoc -T lint on ${PAGE} (status ${status}):\n${output}${errors}")
endif()
