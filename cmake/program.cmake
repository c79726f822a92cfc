# The C++ runtime linked into the programs: a terminal run then maps only the C library, which
# takes about 1.3 MB off the resident set and a little off the start; updates of the shared
# libstdc++ no longer reach the programs, so distributions leave it off.
option(RPK_STATIC_LIBSTDCXX "Link the C++ runtime into the programs" OFF)

# rpk_program(name source...): one of the two programs. Its screens become the library
# rpk_<name>, which the tests link too; main.cpp becomes the executable, which lands at the top of
# the build folder and installs into bin/. The program texts are Japanese in UTF-8 source,
# compiled from copies that hold them in Shift_JIS (rpk_sjis_sources).
function(rpk_program name)
  rpk_sjis_sources(sources ${ARGN})
  add_library(rpk_${name} STATIC ${sources})
  target_link_libraries(rpk_${name} PUBLIC rpk_formdef rpk_screen rpk_console rpk_machine)

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE rpk_${name} rpk_frontends)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  if(RPK_STATIC_LIBSTDCXX)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
