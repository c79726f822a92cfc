# The C++ runtime (libstdc++ and libgcc) linked into the programs and the window module: a
# terminal run then maps only the C library and the saves' ACL and attribute libraries, which
# takes about 1.7 MB off its resident set and the runtime's symbol lookups off its start. A shared runtime's updates
# no longer reach the programs; a distribution that wants them turns this off. The sanitizer
# build keeps the shared runtime, the setup that the sanitizers support.
option(RPK_STATIC_LIBSTDCXX "Link the C++ runtime into the programs and the window module" ON)

if(RPK_STATIC_LIBSTDCXX AND NOT RPK_SANITIZE)
  set(RPK_CXX_RUNTIME_LINKED_IN ON)
else()
  set(RPK_CXX_RUNTIME_LINKED_IN OFF)
endif()

# rpk_link_cxx_runtime(target): links the C++ runtime into target as RPK_STATIC_LIBSTDCXX says.
function(rpk_link_cxx_runtime target)
  if(RPK_CXX_RUNTIME_LINKED_IN)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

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
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  rpk_link_cxx_runtime(${name})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
