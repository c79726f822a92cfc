# cmake -DWORK=folder -DWINDOW=ON|OFF -DWINDOW_MODULE=path -P check_package_install.cmake:
# installs the packages that check_package.cmake left in WORK into an empty root of its own with
# dpkg --root, rpk first and then rpk-window, checks that dpkg lists them and that the programs
# run from there, removes them, and checks that nothing of them is left. The machine's own system is not touched. dpkg sets the files' owners, which needs
# root: an ordinary user skips the test (status 77).
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/expected_files.cmake)

execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT user STREQUAL "0")
  message("dpkg --root needs root to give the files their owner: skipped")
  cmake_language(EXIT 77)
endif()

set(root ${WORK}/root)
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates
  ${root}/var/lib/dpkg/triggers)
file(TOUCH ${root}/var/lib/dpkg/status ${root}/var/lib/dpkg/available)
# The test root holds no C library, SDL or shell: the dependencies are the machine's, so dpkg is
# told not to look for them there. The packages have no maintainer scripts; one added later
# would run outside the root rather than in a chroot without /bin/sh.
set(dpkg dpkg --root=${root} --log=${WORK}/dpkg.log --force-depends --force-script-chrootless)
set(packages rpk)
if(WINDOW)
  list(APPEND packages rpk-window)
endif()
foreach(package ${packages})
  rpk_run(ignored ${dpkg} -i ${WORK}/${package}.deb)
  rpk_run(status ${dpkg} -s ${package})
  if(NOT status MATCHES "Status: install ok installed")
    message(FATAL_ERROR "dpkg does not list ${package} as installed:\n${status}")
  endif()
endforeach()
rpk_expected_files(expected ${packages})
foreach(file ${expected})
  if(NOT EXISTS ${root}/usr/${file})
    message(FATAL_ERROR "/usr/${file} is not installed")
  endif()
endforeach()
rpk_run(version ${root}/usr/bin/defedit --version)
if(NOT version MATCHES "^defedit [0-9]")
  message(FATAL_ERROR "the installed defedit --version said: ${version}")
endif()

list(REVERSE packages)
rpk_run(ignored ${dpkg} -r ${packages})
file(GLOB_RECURSE left LIST_DIRECTORIES false ${root}/usr/*)
if(left)
  message(FATAL_ERROR "left after dpkg -r: ${left}")
endif()
# With no configuration files to keep, dpkg forgets the packages altogether.
foreach(package ${packages})
  execute_process(COMMAND ${dpkg} -s ${package} OUTPUT_VARIABLE status ERROR_QUIET)
  if(status MATCHES "Status: install")
    message(FATAL_ERROR "dpkg still lists ${package} after the removal:\n${status}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
