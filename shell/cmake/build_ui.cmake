cmake_minimum_required(VERSION 3.25)
# Builds the web UI and lists ui/dist in a .qrc under the prefix /ui.
# Inputs: UI_DIR, NPM, PROFILE, QRC.
if(NOT EXISTS ${UI_DIR}/node_modules)
  execute_process(COMMAND ${NPM} ci WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci in ${UI_DIR} failed (${rc})")
  endif()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env VITE_NV_PROFILE=${PROFILE} ${NPM} run build
  WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "npm run build in ${UI_DIR} failed (${rc})")
endif()

file(GLOB_RECURSE files RELATIVE ${UI_DIR}/dist ${UI_DIR}/dist/*)
if(NOT "index.html" IN_LIST files)
  message(FATAL_ERROR "${UI_DIR}/dist has no index.html")
endif()
list(SORT files)
set(body "<RCC>\n  <qresource prefix=\"/ui\">\n")
foreach(f IN LISTS files)
  string(APPEND body "    <file alias=\"${f}\">${UI_DIR}/dist/${f}</file>\n")
endforeach()
string(APPEND body "  </qresource>\n</RCC>\n")
file(WRITE ${QRC} "${body}")
