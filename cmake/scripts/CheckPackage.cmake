# Builds the release package with CPack and fails unless the zip holds exactly what unzipping
# into the framework's folder needs, with the DLL stripped of its symbols and both texts with
# Windows line ends, and SHA256SUMS beside it holds the checksums of the zip and of the DLL.
#   cmake -DBUILD_DIR=build -DWORK=dir -DCPACK=cpack [-DCONFIG=Release] -DPACKAGE=Floorlock-1.1-win64
#         [-DOBJDUMP=objdump] -P CheckPackage.cmake
# Without CONFIG, cpack is run as a user of a build of one configuration types it: no -C.
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
set(configuration "")
if(CONFIG)
    set(configuration -C "${CONFIG}")
endif()
execute_process(COMMAND "${CPACK}" ${configuration} --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(zip "${WORK}/${PACKAGE}.zip")
if(NOT status EQUAL 0 OR NOT EXISTS "${zip}")
    message(FATAL_ERROR "cpack made no ${zip}:\n${out}")
endif()

file(MAKE_DIRECTORY "${WORK}/unzipped")
file(ARCHIVE_EXTRACT INPUT "${zip}" DESTINATION "${WORK}/unzipped")
file(GLOB_RECURSE files RELATIVE "${WORK}/unzipped" "${WORK}/unzipped/*")
list(SORT files)
set(expected plugins/Floorlock-LICENSE.txt plugins/Floorlock-README.txt plugins/Floorlock.dll
             plugins/settings/floorlock.set)
if(NOT files STREQUAL expected)
    message(FATAL_ERROR "${PACKAGE}.zip holds '${files}', expected '${expected}'")
endif()

# The players' guide beside the plug-in is README.md's players' part.
file(READ "${WORK}/unzipped/plugins/Floorlock-README.txt" guide)
if(NOT guide MATCHES "^Floorlock [0-9.]+ - " OR NOT guide MATCHES "\"plugin load floorlock\"")
    message(FATAL_ERROR "plugins/Floorlock-README.txt is not the players' guide:\n${guide}")
endif()

# The texts as a player opens them on Windows: every line ended by CR LF, every CR by LF.
foreach(text IN ITEMS Floorlock-LICENSE.txt Floorlock-README.txt)
    file(READ "${WORK}/unzipped/plugins/${text}" bytes HEX)
    string(REGEX REPLACE "(..)" "\\1;" bytes "${bytes}")
    string(REGEX REPLACE "0d;0a;" "pair;" pairs "${bytes}")
    list(FILTER pairs INCLUDE REGEX "^pair$")
    set(feeds "${bytes}")
    list(FILTER feeds INCLUDE REGEX "^0a$")
    set(returns "${bytes}")
    list(FILTER returns INCLUDE REGEX "^0d$")
    list(LENGTH pairs pair_count)
    list(LENGTH feeds feed_count)
    list(LENGTH returns return_count)
    if(pair_count EQUAL 0 OR NOT pair_count EQUAL feed_count OR NOT pair_count EQUAL return_count)
        message(FATAL_ERROR "plugins/${text} has ${feed_count} line feeds and ${return_count} carriage "
                            "returns, ${pair_count} of them together: not Windows line ends")
    endif()
endforeach()

# MSVC keeps its symbols apart, in a .pdb the package leaves out; GNU tools strip them.
if(OBJDUMP)
    execute_process(COMMAND "${OBJDUMP}" -t "${WORK}/unzipped/plugins/Floorlock.dll" OUTPUT_VARIABLE symbols)
    if(NOT symbols MATCHES "SYMBOL TABLE:[\r\n]+no symbols")
        message(FATAL_ERROR "the packaged Floorlock.dll is not stripped: it still has its symbol table")
    endif()
endif()
# The checksums a player checks a download with, as sha256sum -c reads them.
set(sums "${WORK}/SHA256SUMS")
if(NOT EXISTS "${sums}")
    message(FATAL_ERROR "cpack made no SHA256SUMS beside ${PACKAGE}.zip")
endif()
file(SHA256 "${zip}" zip_sum)
file(SHA256 "${WORK}/unzipped/plugins/Floorlock.dll" dll_sum)
file(READ "${sums}" listed)
set(expected_sums "${zip_sum}  ${PACKAGE}.zip\n${dll_sum}  plugins/Floorlock.dll\n")
if(NOT listed STREQUAL expected_sums)
    message(FATAL_ERROR "SHA256SUMS holds:\n${listed}\nnot:\n${expected_sums}")
endif()
message(STATUS "${PACKAGE}.zip: ${files}; SHA256SUMS: ${listed}")
