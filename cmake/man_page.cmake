# rpk_man_page(name section [SOURCE file]): a manual page written in scdoc (name.section.scd
# beside the calling CMakeLists.txt unless SOURCE names another), turned into roff at build time
# as man/name.section in the build folder, where `man -l` shows it. The page installs compressed
# into the manual's section folder, and a test lints the roff with mandoc.
find_program(RPK_SCDOC scdoc REQUIRED)
find_program(RPK_AWK NAMES awk mawk gawk REQUIRED)
find_program(RPK_GZIP gzip REQUIRED)
if(RPK_BUILD_TESTS)
  find_program(RPK_MANDOC mandoc REQUIRED)
endif()
set(RPK_MAN_TIDY ${CMAKE_CURRENT_LIST_DIR}/../docs/man/tidy.awk)

function(rpk_man_page name section)
  cmake_parse_arguments(ARG "" "SOURCE" "" ${ARGN})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${name}.${section}.scd)
  if(ARG_SOURCE)
    get_filename_component(source ${ARG_SOURCE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  # The date on the page: the one the build is asked for, else the day the source last changed,
  # so that the same source gives the same page.
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(date $ENV{SOURCE_DATE_EPOCH})
  else()
    file(TIMESTAMP ${source} date "%s" UTC)
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${name}.${section})
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${date} ${RPK_SCDOC} < ${source} > ${page}.scdoc
    COMMAND ${RPK_AWK} -f ${RPK_MAN_TIDY} ${page}.scdoc > ${page}
    # -n leaves the time and the name out of the gzip header.
    COMMAND ${RPK_GZIP} -9nc ${page} > ${page}.gz
    DEPENDS ${source} ${RPK_MAN_TIDY}
    COMMENT "Manual page ${name}(${section})"
    VERBATIM)
  add_custom_target(rpk_man_${name}_${section} ALL DEPENDS ${page} ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  if(RPK_BUILD_TESTS)
    add_test(NAME ManPage.${name}.${section}
      COMMAND ${CMAKE_COMMAND} -DMANDOC=${RPK_MANDOC} -DPAGE=${page}
              -P ${PROJECT_SOURCE_DIR}/cmake/lint_man_page.cmake)
  endif()
endfunction()
