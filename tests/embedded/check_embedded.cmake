# cmake -DSOURCE=tree -DOUTER=project -DWORK=folder -DGENERATOR=name -DCXX=compiler
# -DHOST_TOOLS=file -P check_embedded.cmake: configures and builds the outer project, which adds
# the tree with add_subdirectory, without the window and with the tools of HOST_TOOLS. Checks
# that its own program reads a form through the tree's library, that the tree's programs are
# built and need neither SDL2 nor X11 nor libpng, that the tools were not built again, and that
# the tree left the outer project's packaging alone.
cmake_minimum_required(VERSION 3.20)

# rpk_run, which fails the check with the command's output when the command fails.
include(${CMAKE_CURRENT_LIST_DIR}/../install/expected_files.cmake)

file(REMOVE_RECURSE ${WORK})
rpk_run(ignored ${CMAKE_COMMAND} -S ${OUTER} -B ${WORK} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
  -DRPK_SOURCE=${SOURCE} -DRPK_WINDOW=OFF -DRPK_HOST_TOOLS=${HOST_TOOLS})
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
rpk_run(ignored ${CMAKE_COMMAND} --build ${WORK} --parallel ${cores})

rpk_run(named ${WORK}/count_fields ${SOURCE}/samples/MEIBO.RPK)
if(NOT named MATCHES "^[1-9][0-9]*\n$")
  message(FATAL_ERROR "count_fields said: ${named}")
endif()

file(STRINGS ${WORK}/CMakeCache.txt found REGEX "^(SDL2|X11|PNG)_[A-Z_]*:")
if(found)
  message(FATAL_ERROR "a terminal-only build looked for: ${found}")
endif()
foreach(program defedit layedit recedit rpk)
  set(path ${WORK}/rpk/${program})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "the embedded build made no ${program}")
  endif()
  rpk_run(dynamic readelf -d ${path})
  if(dynamic MATCHES "\\[lib(SDL2|X11|png)[^]]*\\]")
    message(FATAL_ERROR "${program} of a terminal-only build needs ${CMAKE_MATCH_0}")
  endif()
endforeach()
file(GLOB_RECURSE built LIST_DIRECTORIES false ${WORK}/*rpk-window* ${WORK}/*rpk_cp932_tables
  ${WORK}/*rpk_sjis_literals ${WORK}/*rpk_fontgen)
if(built)
  message(FATAL_ERROR "the embedded build made what it should not have: ${built}")
endif()
# The outer project's packages are its own: the tree sets up no CPack of its own there.
if(EXISTS ${WORK}/CPackConfig.cmake)
  message(FATAL_ERROR "the tree set up CPack in the project that took it in")
endif()
file(REMOVE_RECURSE ${WORK})
