# The release build refuses to configure without a whole SDK folder, with the reason: no folder
# named at all, a folder without the SDK's headers, and headers without the pluginsdk library.
# Each configure must fail and say why; none may fall back to our stand-in.
#   cmake -DSOURCE_DIR=src -DWORK=dir -DCXX=g++ -P CheckSdkRefusal.cmake
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/empty")
file(COPY "${SOURCE_DIR}/host/include" DESTINATION "${WORK}/headers-only")

# Each case: a label, the SDK folder (or none), and what the refusal must say.
set(cases
    "no SDK folder||set FLOORLOCK_SDK_DIR"
    "an empty folder|${WORK}/empty|has no include/bakkesmod/plugin/bakkesmodplugin.h"
    "headers without the library|${WORK}/headers-only|has no pluginsdk library in lib/")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 label)
    list(GET case 1 sdk)
    list(GET case 2 reason)
    string(MAKE_C_IDENTIFIER "${label}" folder)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK}/${folder}" -G Ninja
                "-DCMAKE_CXX_COMPILER=${CXX}" -DFLOORLOCK_REQUIRE_SDK=ON "-DFLOORLOCK_SDK_DIR=${sdk}"
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(REGEX REPLACE "[ \n]+" " " said "${out}")
    if(status EQUAL 0)
        message(FATAL_ERROR "with ${label}, the release build configured:\n${out}")
    endif()
    if(NOT said MATCHES "${reason}")
        message(FATAL_ERROR "with ${label}, the refusal does not say '${reason}':\n${out}")
    endif()
    message(STATUS "refused with ${label}: ${reason}")
endforeach()
