# quorrin --version and --help answer where no display is reachable: no X,
# no Wayland and no platform named, as on a console or over ssh.
foreach(option --version --help)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
            ${QUORRIN} ${option}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "quorrin ${option} ended with ${status}: ${err}")
  endif()
  if(option STREQUAL "--version" AND NOT out MATCHES "^Quorrin Ver2\\.3A \\(")
    message(FATAL_ERROR "quorrin --version said: ${out}")
  endif()
  if(option STREQUAL "--help" AND NOT out MATCHES "--port <COMn=DEVICE>")
    message(FATAL_ERROR "quorrin --help said: ${out}")
  endif()
endforeach()
