# cmake -DCHECK=tools/layer_check/check_includes.cmake -DWORK=DIR -P check_includes_test.cmake
#
# The include check on a small tree of its own (kit uses ascii; engine is
# above kit), one include at a time: those that reach the layer itself or
# one it uses pass, whatever their path; those that reach another layer or
# the tree outside the layers fail, each with its own line.
cmake_minimum_required(VERSION 3.20)

set(tree ${WORK}/tree)
set(build ${WORK}/tree/build)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${tree}/src/ascii/ascii.h "")
file(WRITE ${tree}/src/kit/screen.h "")
file(WRITE ${tree}/src/engine/path_join.h "")
file(WRITE ${tree}/tests/support/headless.h "")
foreach(layer ascii kit engine)
  file(MAKE_DIRECTORY ${build}/include/${layer})
  file(CREATE_LINK ${tree}/src/${layer} ${build}/include/${layer}/${layer} SYMBOLIC)
endforeach()
file(WRITE ${WORK}/reach.cmake
     "set(LAYERS ascii kit engine)\nset(REACH_ascii ascii)\nset(REACH_kit kit ascii)\nset(REACH_engine engine kit ascii)\n")

function(check_tree expect_ok expect_text what)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DBINARY_DIR=${build} -DREACH=${WORK}/reach.cmake -P ${CHECK}
    RESULT_VARIABLE code ERROR_VARIABLE err OUTPUT_QUIET)
  string(REGEX REPLACE "[ \t\r\n]+" " " err "${err}")
  if(expect_ok AND NOT code EQUAL 0)
    message(SEND_ERROR "${what}: refused, but the layer may reach it: ${err}")
  elseif(NOT expect_ok AND code EQUAL 0)
    message(SEND_ERROR "${what}: passed the check")
  elseif(NOT expect_ok AND NOT err MATCHES "${expect_text}")
    message(SEND_ERROR "${what}: the check does not say '${expect_text}': ${err}")
  endif()
endfunction()

set(kit_only "but the layer kit may include only kit, ascii")
set(cases
  "#include \"kit/screen.h\"|OK"
  "#include \"screen.h\"|OK"
  "#include \"../ascii/ascii.h\"|OK"
  "#include <ascii/ascii.h>|OK"
  "#include <vector>|OK"
  "#include \"../engine/path_join.h\"|reaches src/engine/path_join.h, ${kit_only}"
  "#include \"engine/path_join.h\"|reaches src/engine/path_join.h, ${kit_only}"
  "  #  include <../engine/engine/path_join.h>|reaches src/engine/path_join.h, ${kit_only}"
  "#include \"${tree}/src/engine/path_join.h\"|reaches src/engine/path_join.h, ${kit_only}"
  "#include \"../../tests/support/headless.h\"|reaches tests/support/headless.h, outside the layers"
  "#include HEADER|an include that cannot be followed")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 line)
  list(GET parts 1 expected)
  file(WRITE ${tree}/src/kit/form.cpp "${line}\nint f();\n")
  if(expected STREQUAL "OK")
    check_tree(TRUE "" "src/kit/form.cpp: ${line}")
  else()
    string(REPLACE "." "\\." expected "${expected}")
    check_tree(FALSE "src/kit/form\\.cpp: .*${expected}" "src/kit/form.cpp: ${line}")
  endif()
endforeach()

# A header is checked as a source is, and a file outside every layer's
# folder is refused.
file(WRITE ${tree}/src/kit/form.cpp "#include \"kit/screen.h\"\n")
file(WRITE ${tree}/src/kit/form.h "#include \"../engine/path_join.h\"\n")
check_tree(FALSE "src/kit/form\\.h: .*reaches src/engine/path_join\\.h" "src/kit/form.h")
file(REMOVE ${tree}/src/kit/form.h)
file(WRITE ${tree}/src/stray/odd.cpp "")
check_tree(FALSE "src/stray/odd\\.cpp: lies in no declared layer" "src/stray/odd.cpp")
