# The layer check itself: a sound tree passes; a catalog file that includes a
# screen header, a store file that includes a shell header and curses outside
# the terminal backend are each refused and named.
#
#   cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch dir> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.20)
set(tree "${WORK}/layer_check_tree")
file(REMOVE_RECURSE "${tree}")
file(WRITE "${tree}/core/catalog/good.cpp" "#include \"core/catalog/good.h\"\n#include \"core/store/data_file.h\"\n#include <vector>\n")
file(WRITE "${tree}/core/terminal/backend.cpp" "#include <curses.h>\n#include \"core/platform/machine.h\"\n")
file(WRITE "${tree}/quillery/x.cpp" "#include \"core/shell/database_pick.h\"\n")

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a sound tree was refused:\n${err}")
endif()

foreach(case "core/catalog/bad.cpp|core/screen/windows.h"
             "core/store/bad.h|core/shell/program_startup.h"
             "core/catalog/bad.h|quillery/quillery.h"
             "quillcheck/bad.cpp|core/screen/video.h"
             "core/platform/bad.cpp|<ncursesw/curses.h>")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 header)
  if(header MATCHES "^<")
    set(text "#include ${header}\n")
  else()
    set(text "#include \"${header}\"\n")
  endif()
  file(WRITE "${tree}/${file}" "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK} RESULT_VARIABLE rc ERROR_VARIABLE err)
  file(REMOVE "${tree}/${file}")
  if(rc EQUAL 0)
    message(FATAL_ERROR "${file} including ${header} was not refused")
  endif()
  if(NOT err MATCHES "${file}")
    message(FATAL_ERROR "the refusal of ${file} including ${header} does not name the file:\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${tree}")
