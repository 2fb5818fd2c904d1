# Runs a program and passes only when it exits with 0 and printed its completion marker, so
# that a crash half-way never passes. With LAUNCHER set (a list), runs the program through it:
# valgrind, say, or Wine for a Windows program.
#   cmake -DPROGRAM=x [-DARGUMENTS=a;b] -DMARKER=regex [-DLAUNCHER=tool;options] -P RunProgram.cmake
cmake_policy(VERSION 3.25)

set(command ${LAUNCHER} "${PROGRAM}" ${ARGUMENTS})

execute_process(
    COMMAND ${command}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE status
    TIMEOUT 600)
message("${output}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} exited with ${status}\n${errors}")
endif()
if(NOT output MATCHES "${MARKER}")
    message(FATAL_ERROR "${PROGRAM} exited with 0 but never printed its completion marker\n${errors}")
endif()
