# CPack's External generator runs this once it has staged the package's files: it writes the
# zip with floorlock-zip and SHA256SUMS beside it, and hands both back to CPack.
cmake_policy(VERSION 3.25)

# Each component is staged in a folder of its own; in the zip they are one tree.
set(staging "${CPACK_TEMPORARY_DIRECTORY}")
set(entries "")
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    file(GLOB_RECURSE files RELATIVE "${staging}/${component}" "${staging}/${component}/*")
    foreach(file IN LISTS files)
        list(APPEND entries "${file}=${staging}/${component}/${file}")
    endforeach()
endforeach()
list(SORT entries)

# Dated as SOURCE_DATE_EPOCH says when CPack runs, or as the commit built says.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
    set(epoch "${CPACK_FLOORLOCK_COMMIT_TIME}")
endif()
if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${epoch}', not a number of seconds")
endif()

set(where "${CPACK_FLOORLOCK_BINARY_DIR}/floorlock-zip.path")
if(NOT EXISTS "${where}")
    set(where "${CPACK_FLOORLOCK_BINARY_DIR}/floorlock-zip-${CPACK_BUILD_CONFIG}.path")
endif()
if(NOT EXISTS "${where}")
    message(FATAL_ERROR "this build has a configuration for each of ${CPACK_FLOORLOCK_CONFIGURATIONS}: "
                        "say which to package with cpack -C, as in cpack -C Release")
endif()
file(READ "${where}" zipper)
string(REPLACE "|" ";" emulator "${CPACK_FLOORLOCK_EMULATOR}")
set(zip "${CPACK_TEMPORARY_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip")
execute_process(COMMAND ${emulator} "${zipper}" "${zip}" "${epoch}" ${entries}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS "${zip}")
    message(FATAL_ERROR "floorlock-zip made no ${zip}:\n${output}")
endif()

# The checksums a player checks a download with: the zip's, and the DLL's inside it.
file(SHA256 "${zip}" zip_sum)
set(sums "${zip_sum}  ${CPACK_PACKAGE_FILE_NAME}.zip\n")
foreach(entry IN LISTS entries)
    string(REGEX MATCH "^([^=]+)=(.*)$" pair "${entry}")
    set(name "${CMAKE_MATCH_1}")
    set(file "${CMAKE_MATCH_2}")
    if(name MATCHES "[.]dll$")
        file(SHA256 "${file}" dll_sum)
        string(APPEND sums "${dll_sum}  ${name}\n")
    endif()
endforeach()
set(checksums "${CPACK_TEMPORARY_DIRECTORY}/SHA256SUMS")
file(WRITE "${checksums}" "${sums}")
set(CPACK_EXTERNAL_BUILT_PACKAGES "${zip}" "${checksums}")
