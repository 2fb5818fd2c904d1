# Builds the project again from a copy of its sources at another path, in a build folder of
# another name, later: what a maintainer does to check a release against its published sums.
# The copy holds the sources alone, no build folder and no repository.
#   cmake -DSOURCE_DIR=src -DWORK=dir -DPRESET=windows -DTARGETS=Floorlock|... [-DCPACK=cpack]
#         [-DEMULATOR=program|argument...] -P RebuildElsewhere.cmake
# With CPACK it makes the package too, in the build folder's dist/; EMULATOR runs the build's
# own programs (a cross build's) as the first build ran them.
cmake_policy(VERSION 3.25)

string(REPLACE "|" ";" TARGETS "${TARGETS}")
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
set(copy "${WORK}/another/checkout-of-Floorlock")
set(build "${WORK}/another/built-elsewhere")
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SOURCE_DIR}/" DESTINATION "${copy}" PATTERN ".git" EXCLUDE PATTERN "build" EXCLUDE)

set(arguments --preset "${PRESET}" -S "${copy}" -B "${build}" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON)
if(EMULATOR)
    # A list in a cache file of its own: on the command line its ';' would split it.
    file(WRITE "${WORK}/emulator.cmake"
         "set(CMAKE_CROSSCOMPILING_EMULATOR \"${EMULATOR}\" CACHE STRING \"\")\n")
    list(APPEND arguments -C "${WORK}/emulator.cmake")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" ${arguments} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring the copy failed:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --target ${TARGETS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "building the copy failed:\n${out}")
endif()
if(CPACK)
    execute_process(COMMAND "${CPACK}" -C Release --config "${build}/CPackConfig.cmake" -B "${build}/dist"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "packaging the copy failed:\n${out}")
    endif()
endif()
message(STATUS "built ${TARGETS} again from ${copy} in ${build}")
