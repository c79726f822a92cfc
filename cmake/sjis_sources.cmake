# rpk_sjis_sources(variable source...): sets variable to copies of the sources, made at build
# time by rpk_sjis_literals, whose string and character literals hold their text in Shift_JIS
# (CP932) rather than in the UTF-8 the sources are written in, so that every width on screen
# and in the files counts Shift_JIS bytes. Diagnostics point at the sources themselves.
function(rpk_sjis_sources variable)
  set(copies)
  foreach(source ${ARGN})
    get_filename_component(absolute ${source} ABSOLUTE)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${absolute})
    set(copy ${PROJECT_BINARY_DIR}/sjis/${relative})
    get_filename_component(folder ${copy} DIRECTORY)
    add_custom_command(
      OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      # A sanitized build makes a sanitized tool; leak reports have no place in the build.
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              $<TARGET_FILE:${RPK_TOOL_rpk_sjis_literals}> ${absolute} ${copy}
      DEPENDS ${RPK_TOOL_rpk_sjis_literals} ${absolute}
      COMMENT "Shift_JIS texts of ${relative}"
      VERBATIM)
    list(APPEND copies ${copy})
  endforeach()
  set(${variable} ${copies} PARENT_SCOPE)
endfunction()
