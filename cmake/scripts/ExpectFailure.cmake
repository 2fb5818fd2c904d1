# A check's own test: runs the check (the command after "--") on an input it must refuse, and
# passes only when the check fails and its output says why, so that a check gone blind fails.
#   cmake -DEXPECTED=<regex> -P ExpectFailure.cmake -- <command>...
cmake_policy(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/helpers/ScriptArguments.cmake")
floorlock_arguments_after_separator(command)
if(NOT command OR NOT DEFINED EXPECTED)
    message(FATAL_ERROR "usage: cmake -DEXPECTED=<regex> -P ExpectFailure.cmake -- <command>...")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(status EQUAL 0)
    message(FATAL_ERROR "the check passed an input it must refuse:\n${output}")
endif()
# CMake wraps a message's lines; the words may be split anywhere between them.
string(REGEX REPLACE "[ \n]+" " " flat "${output}")
if(NOT flat MATCHES "${EXPECTED}")
    message(FATAL_ERROR "the check failed, but not saying \"${EXPECTED}\":\n${output}")
endif()
message(STATUS "refused, as it must be: ${EXPECTED}")
