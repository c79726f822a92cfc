# cmake -DBUILD=folder -DWORK=folder -DDESKTOP_FILE_VALIDATE=program -DWINDOW=ON|OFF
# -DWINDOW_MODULE=path -P check_install.cmake: installs the build with the prefix /usr into the
# DESTDIR WORK, as a system's packager does, and checks what lands there: exactly the files of
# installed_files.txt (those of rpk-window only with the window), the desktop entries valid, the
# manual pages compressed, the programs runnable from where they landed and finding the window
# module there, or saying in one line that it is not installed.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/expected_files.cmake)

file(REMOVE_RECURSE ${WORK})
rpk_run(ignored ${CMAKE_COMMAND} -E env DESTDIR=${WORK} ${CMAKE_COMMAND} --install ${BUILD}
  --prefix /usr)

file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${WORK} ${WORK}/*)
list(SORT found)
set(packages rpk)
if(WINDOW)
  list(APPEND packages rpk-window)
endif()
rpk_expected_files(expected ${packages})
list(TRANSFORM expected PREPEND usr/)
rpk_expect_same("the files installed under DESTDIR" "${expected}" "${found}")

foreach(entry defedit layedit recedit)
  if(WINDOW)
    set(desktop ${WORK}/usr/share/applications/${entry}.desktop)
    rpk_run(ignored ${DESKTOP_FILE_VALIDATE} ${desktop})
    file(READ ${desktop} text)
    # The command alone: a desktop starts it with no terminal, so it opens its window.
    foreach(line "Exec=${entry}" "Terminal=false" "Icon=rpk")
      string(FIND "${text}" "\n${line}\n" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${desktop} lacks the line ${line}")
      endif()
    endforeach()
  endif()
  rpk_run(ignored gzip -t ${WORK}/usr/share/man/man1/${entry}.1.gz)
  rpk_run(version ${WORK}/usr/bin/${entry} --version)
  if(NOT version MATCHES "^${entry} [0-9]")
    message(FATAL_ERROR "${entry} --version said: ${version}")
  endif()
  # The program finds the window module where it was installed beside it: with no display, what
  # it says comes from the module. Without the window, it says that the module is missing.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env RPK_DISPLAY=window DISPLAY= WAYLAND_DISPLAY=
            --unset=SDL_VIDEODRIVER ${WORK}/usr/bin/${entry}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(WINDOW)
    set(said "^${entry}: neither DISPLAY nor WAYLAND_DISPLAY")
  else()
    set(said "^${entry}: no window: rpk-window.so is not installed in ")
  endif()
  if(NOT status EQUAL 1 OR NOT errors MATCHES "${said}")
    message(FATAL_ERROR "${entry} in a window without a display (${status}): ${errors}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
