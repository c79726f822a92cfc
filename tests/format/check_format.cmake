file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/machine/*.cpp ${ROOT}/machine/*.h ${ROOT}/charset/*.cpp ${ROOT}/charset/*.h
  ${ROOT}/files/*.cpp ${ROOT}/files/*.h ${ROOT}/render/*.cpp ${ROOT}/render/*.h
  ${ROOT}/frontends/*.cpp ${ROOT}/frontends/*.h ${ROOT}/console/*.cpp ${ROOT}/console/*.h
  ${ROOT}/screen/*.cpp ${ROOT}/screen/*.h ${ROOT}/formdef/*.cpp ${ROOT}/formdef/*.h
  ${ROOT}/defedit/*.cpp ${ROOT}/defedit/*.h ${ROOT}/layedit/*.cpp ${ROOT}/layedit/*.h
  ${ROOT}/rpk/*.cpp ${ROOT}/rpk/*.h
  ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h ${ROOT}/bench/*.cpp ${ROOT}/bench/*.h)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
  WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE result ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Not formatted (run clang-format -i on these):\n${output}")
endif()
