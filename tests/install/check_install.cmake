# Installs the build into a scratch prefix and checks that everything the
# desktop, the package and the help window need is there.
# cmake -DBUILD_DIR=<build> -DPREFIX=<scratch> -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
  bin/quorrin
  bin/quorrin-hostsim
  share/quorrin/help/quorrin23.html
  share/applications/quorrin.desktop
  share/icons/hicolor/scalable/apps/quorrin.svg
  share/man/man1/quorrin.1)
foreach(path IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# Every picture the manual shows is installed beside it.
file(READ "${PREFIX}/share/quorrin/help/quorrin23.html" manual)
string(REGEX MATCHALL "src=\"images/[^\"]+\"" pictures "${manual}")
if(NOT pictures)
  message(FATAL_ERROR "the installed manual shows no pictures")
endif()
foreach(picture IN LISTS pictures)
  string(REGEX REPLACE "src=\"([^\"]+)\"" "\\1" picture "${picture}")
  if(NOT EXISTS "${PREFIX}/share/quorrin/help/${picture}")
    message(FATAL_ERROR "the manual's picture is not installed: ${picture}")
  endif()
endforeach()

file(STRINGS "${PREFIX}/share/applications/quorrin.desktop" entry)
foreach(line "Exec=quorrin" "Icon=quorrin")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "quorrin.desktop lacks ${line}")
  endif()
endforeach()
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${PREFIX}/share/applications/quorrin.desktop"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR out)
    message(FATAL_ERROR "desktop-file-validate: ${out}")
  endif()
endif()

# The installed program runs from where it was put.
execute_process(COMMAND "${PREFIX}/bin/quorrin" --version RESULT_VARIABLE result OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^Quorrin ")
  message(FATAL_ERROR "the installed quorrin --version failed: ${result} ${version}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
