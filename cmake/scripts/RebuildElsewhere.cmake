# Builds the project again from a copy of its checkout at another path, in a build folder of
# another name, later: what a maintainer does to check a release against its published sums.
# The copy holds the sources and the repository, so that it knows the commit built, and no
# build folder.
#   cmake -DSOURCE_DIR=src -DWORK=dir -DPRESET=windows -DTARGETS=Floorlock|... [-DCPACK=cpack]
#         [-DDATE=seconds] [-DEMULATOR=program|argument...] -P RebuildElsewhere.cmake
# With CPACK it makes the package too, as CPack's users type it: in the build folder's dist/
# with SOURCE_DATE_EPOCH set to DATE, and in dist-by-commit/ with it unset, dated by the commit.
# EMULATOR runs the build's own programs (a cross build's) as the first build ran them.
cmake_policy(VERSION 3.25)

string(REPLACE "|" ";" TARGETS "${TARGETS}")
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
set(copy "${WORK}/another/checkout-of-Floorlock")
set(build "${WORK}/another/built-elsewhere")
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SOURCE_DIR}/" DESTINATION "${copy}" PATTERN "build" EXCLUDE)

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
    foreach(row IN ITEMS "dist|SOURCE_DATE_EPOCH=${DATE}" "dist-by-commit|--unset=SOURCE_DATE_EPOCH")
        string(REPLACE "|" ";" row "${row}")
        list(GET row 0 folder)
        list(GET row 1 date)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E env "${date}" "${CPACK}" --config "${build}/CPackConfig.cmake"
                                -B "${build}/${folder}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "packaging the copy into ${folder} failed:\n${out}")
        endif()
    endforeach()
endif()
message(STATUS "built ${TARGETS} again from ${copy} in ${build}")
