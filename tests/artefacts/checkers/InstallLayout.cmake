# The install layout check fed a folder laid out whole or with one fault (CASE): the whole one
# passes, and each fault must fail, naming what was found.
#   cmake -DCASE=<whole|extra-settings|missing-settings> -DWORK=dir -P InstallLayout.cmake
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/plugins/Floorlock.so" "")
if(NOT CASE STREQUAL "missing-settings")
    file(WRITE "${WORK}/plugins/settings/floorlock.set" "")
endif()
if(CASE STREQUAL "extra-settings")
    file(WRITE "${WORK}/plugins/settings/another.set" "")
elseif(NOT CASE MATCHES "^(whole|missing-settings)$")
    message(FATAL_ERROR "no case named '${CASE}'")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" "-DINSTALLED=${WORK}" -DMODULE_NAME=Floorlock.so -P
                        "${CMAKE_CURRENT_LIST_DIR}/../../../cmake/scripts/CheckInstallLayout.cmake"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${output}")
endif()
message(STATUS "${CASE}: passed the install layout check")
