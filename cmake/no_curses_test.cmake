# Fails when the program's shared libraries include a curses library.
#
#   cmake -DPROGRAM=<executable> -P no_curses_test.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ldd ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed: ${err}")
endif()
if(NOT out MATCHES "libc\\.so")
  message(FATAL_ERROR "ldd ${PROGRAM} listed no C library; cannot judge:\n${out}")
endif()
if(out MATCHES "curses|tinfo")
  message(FATAL_ERROR "${PROGRAM} links a curses library:\n${out}")
endif()
