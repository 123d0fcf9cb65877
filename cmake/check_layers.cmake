# Refuses an include that points upward through the layers.
#
#   cmake -DROOT=<source dir> -P check_layers.cmake
#
# Each folder below may include the headers of the folders listed for it and
# nothing else of the project; curses is included only by the terminal
# backend. Fails (and names every offending line) when a file breaks the rule.
cmake_minimum_required(VERSION 3.20)
if(NOT ROOT)
  message(FATAL_ERROR "check_layers: ROOT is not set")
endif()

set(ALLOWED_core/platform core/platform)
set(ALLOWED_core/terminal core/platform core/terminal)
set(ALLOWED_core/store core/platform core/store)
set(ALLOWED_core/catalog core/platform core/store core/catalog)
set(ALLOWED_core/screen core/platform core/screen)
set(ALLOWED_core/query core/platform core/store core/catalog core/query)
set(ALLOWED_core/exchange core/platform core/store core/catalog core/exchange)
set(ALLOWED_core/shell core/platform core/store core/catalog core/screen core/shell)
# The command-line programs: data layers only, no screen.
set(ALLOWED_quillcheck core/platform core/store core/catalog core/query core/exchange quillcheck)
set(ALLOWED_quill core/platform core/store core/catalog core/query core/exchange quill)
set(LAYERS core/platform core/terminal core/store core/catalog core/screen core/query core/exchange core/shell
           quillcheck quill)
set(PROJECT_FOLDERS core quillery quillutil quillconv quillcheck quill tests bench fuzz)

set(problems "")
foreach(layer ${LAYERS})
  file(GLOB_RECURSE files "${ROOT}/${layer}/*.cpp" "${ROOT}/${layer}/*.h")
  foreach(f ${files})
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH rel "${ROOT}" "${f}")
    foreach(line ${lines})
      if(line MATCHES "#[ \t]*include[ \t]*[<\"]((n?curses|ncursesw/)[^>\"]*)[>\"]")
        if(NOT layer STREQUAL "core/terminal")
          string(APPEND problems "  ${rel}: ${CMAKE_MATCH_1} (only core/terminal uses curses)\n")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(header "${CMAKE_MATCH_1}")
        string(REGEX MATCH "^[a-z_]+" top "${header}")
        if(NOT top IN_LIST PROJECT_FOLDERS)
          continue()
        endif()
        string(REGEX MATCH "^core/[a-z_]+" folder "${header}")
        if(NOT folder)
          set(folder "${top}")
        endif()
        if(NOT folder IN_LIST ALLOWED_${layer})
          string(REPLACE ";" ", " allowed "${ALLOWED_${layer}}")
          string(APPEND problems "  ${rel}: ${header} (${layer} may use only ${allowed})\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "An include points upward through the layers:\n${problems}")
endif()
