# Runs a program and passes only when it exits with 0 and printed its completion marker, so
# that a crash half-way never passes. With WINE set, runs a Windows program under Wine in a
# prefix of its own (PREFIX).
# With LAUNCHER set (a list), runs the program through it, for instance valgrind.
#   cmake -DPROGRAM=x [-DARGUMENTS=a;b] -DMARKER=regex [-DWINE=wine -DPREFIX=dir]
#         [-DLAUNCHER=tool;options] -P RunProgram.cmake
cmake_policy(VERSION 3.25)

set(command ${LAUNCHER} "${PROGRAM}" ${ARGUMENTS})
if(WINE)
    set(ENV{WINEPREFIX} "${PREFIX}")
    set(ENV{WINEDEBUG} "-all")
    set(ENV{WINEARCH} "win64")
    # No Mono or Gecko installer may start in a prefix that is new, and no window may open.
    set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
    set(ENV{DISPLAY} "")
    set(command "${WINE}" ${command})
endif()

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
