# cmake -DBUILD=folder -DWORK=folder -DLINTIAN=program -P check_package.cmake: makes the Debian
# package with cpack and checks it: exactly the files of installed_files.txt under /usr, the
# control fields filled in, a dependency on the package of every library the programs load, and
# no error from lintian. The package stays in WORK for the install test.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/expected_files.cmake)

file(REMOVE_RECURSE ${WORK})
rpk_run(ignored cpack -G DEB -B ${WORK} --config ${BUILD}/CPackConfig.cmake)
file(GLOB packages ${WORK}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages: ${packages}")
endif()
file(RENAME ${packages} ${WORK}/rpk.deb)
set(deb ${WORK}/rpk.deb)

# The contents: every entry that is no folder, as ./usr/...
rpk_run(listing dpkg-deb -c ${deb})
string(REPLACE "\n" ";" lines "${listing}")
set(found)
foreach(line ${lines})
  if(line MATCHES "^-[^ ]* root/root .* \\./(.*)$")
    list(APPEND found ${CMAKE_MATCH_1})
  elseif(line MATCHES "^[^d]" AND NOT line STREQUAL "")
    message(FATAL_ERROR "not a plain file owned by root: ${line}")
  endif()
endforeach()
list(SORT found)
rpk_expected_files(expected)
list(TRANSFORM expected PREPEND usr/)
rpk_expect_same("the package's files" "${expected}" "${found}")

# The control fields.
foreach(field Package Version Architecture Maintainer Section Priority Description Depends)
  rpk_run(value dpkg-deb -f ${deb} ${field})
  string(STRIP "${value}" value)
  if(value STREQUAL "")
    message(FATAL_ERROR "the package has no ${field}")
  endif()
  set(control_${field} "${value}")
endforeach()
if(NOT control_Maintainer MATCHES "^[^<]+ <[^@>]+@[^>]+>$")
  message(FATAL_ERROR "Maintainer is not Name <address>: ${control_Maintainer}")
endif()
if(NOT control_Description MATCHES "\n ")
  message(FATAL_ERROR "the description has no long part: ${control_Description}")
endif()

# The package that holds a library file.
function(rpk_owner library variable)
  execute_process(COMMAND dpkg -S ${library} RESULT_VARIABLE status OUTPUT_VARIABLE owner
    ERROR_QUIET)
  if(NOT status EQUAL 0)
    # A merged /usr: dpkg knows the file under the other of its two names.
    if(library MATCHES "^/usr/lib/")
      string(REGEX REPLACE "^/usr/lib/" "/lib/" other ${library})
    else()
      string(REGEX REPLACE "^/lib/" "/usr/lib/" other ${library})
    endif()
    rpk_run(owner dpkg -S ${other})
  endif()
  string(REGEX REPLACE "[:,].*" "" owner "${owner}")
  string(STRIP "${owner}" owner)
  set(${variable} ${owner} PARENT_SCOPE)
endfunction()

# Every shared library that a program or module of the package names is in Depends through its
# package.
string(REGEX REPLACE " \\([^)]*\\)" "" depends "${control_Depends}")
string(REPLACE ", " ";" depends "${depends}")
rpk_run(ignored dpkg-deb -x ${deb} ${WORK}/contents)
# The programs, and the window module that they open at run time.
file(GLOB programs ${WORK}/contents/usr/bin/* ${WORK}/contents/usr/lib/rpk/*.so)
foreach(program ${programs})
  rpk_run(dynamic readelf -d ${program})
  rpk_run(resolved ldd ${program})
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" needed "${dynamic}")
  foreach(entry ${needed})
    string(REGEX REPLACE ".*\\[(.+)\\]" "\\1" soname "${entry}")
    # ldd's line for it: "<tab>soname => path (address)".
    set(library "")
    string(FIND "${resolved}" "\t${soname} => " at)
    if(NOT at EQUAL -1)
      string(SUBSTRING "${resolved}" ${at} -1 rest)
      string(REGEX MATCH "=> ([^ \n]+)" ignored "${rest}")
      set(library "${CMAKE_MATCH_1}")
    else()
      # The dynamic loader, which a program with the C++ runtime linked in names for its
      # unwinder, stands on a line of its own: "<tab>/lib64/ld-linux-x86-64.so.2 (address)".
      string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${soname}")
      if(resolved MATCHES "\t(/[^ \n]*/${pattern}) \\(")
        set(library "${CMAKE_MATCH_1}")
      endif()
    endif()
    if(NOT library)
      message(FATAL_ERROR "${program} needs ${soname}, which ldd does not find")
    endif()
    rpk_owner(${library} owner)
    if(NOT owner IN_LIST depends)
      message(FATAL_ERROR "${program} needs ${soname} of ${owner}, not in Depends: "
                          "${control_Depends}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK}/contents)

# lintian: warnings are shown, errors fail.
execute_process(COMMAND ${LINTIAN} --fail-on error ${deb} RESULT_VARIABLE status
  OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("lintian:\n${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lintian found errors (${status}):\n${output}${errors}")
endif()
