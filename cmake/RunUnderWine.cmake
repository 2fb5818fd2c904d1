# Runs a Windows program under Wine in a prefix of its own and passes only when the program
# exits with 0 and printed its completion marker, so that a crash half-way never passes.
#   cmake -DWINE=wine -DPREFIX=dir -DPROGRAM=x.exe [-DARGUMENT=a] -DMARKER=regex -P RunUnderWine.cmake
cmake_policy(VERSION 3.25)

set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEDEBUG} "-all")
# No Mono or Gecko installer may start in a prefix that is new.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
set(ENV{WINEARCH} "win64")
set(ENV{DISPLAY} "")

execute_process(
    COMMAND "${WINE}" "${PROGRAM}" ${ARGUMENT}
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
