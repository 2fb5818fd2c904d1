# The script CPack runs to make the package (cmake/scripts/MakeReleasePackage.cmake), on inputs
# of its own: two staged components, and floorlock-zip to write the zip. Fails unless the zip is
# made whole, every entry dated SOURCE_DATE_EPOCH as the environment gives it or else the
# commit's time, and SHA256SUMS beside it lists the zip and the DLL in it by their checksums.
#   cmake -DZIPPER=floorlock-zip -DWORK=dir -DCOMMIT_TIME=seconds -DDATED=<DOS time, hex>
#         -P PackageScript.cmake
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
set(CPACK_TEMPORARY_DIRECTORY "${WORK}/staging")
set(CPACK_COMPONENTS_ALL plugin package)
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/plugin/plugins/Floorlock.dll" "MZ a module")
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/plugin/plugins/settings/floorlock.set" "Floorlock\n")
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/package/plugins/Floorlock-README.txt" "read me\r\n")
set(CPACK_PACKAGE_FILE_NAME "Floorlock-0.0-win64-script-check")
set(CPACK_FLOORLOCK_BINARY_DIR "${WORK}/build")
set(CPACK_FLOORLOCK_COMMIT_TIME "${COMMIT_TIME}")
set(CPACK_FLOORLOCK_EMULATOR "")
set(CPACK_BUILD_CONFIG "")
file(WRITE "${CPACK_FLOORLOCK_BINARY_DIR}/floorlock-zip.path" "${ZIPPER}")

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/scripts/MakeReleasePackage.cmake")

set(zip "${CPACK_TEMPORARY_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip")
set(sums "${CPACK_TEMPORARY_DIRECTORY}/SHA256SUMS")
if(NOT CPACK_EXTERNAL_BUILT_PACKAGES STREQUAL "${zip};${sums}")
    message(FATAL_ERROR "the script hands CPack '${CPACK_EXTERNAL_BUILT_PACKAGES}', not the zip and its sums")
endif()
file(SHA256 "${zip}" zip_sum)
file(SHA256 "${CPACK_TEMPORARY_DIRECTORY}/plugin/plugins/Floorlock.dll" dll_sum)
file(READ "${sums}" listed)
set(expected "${zip_sum}  ${CPACK_PACKAGE_FILE_NAME}.zip\n${dll_sum}  plugins/Floorlock.dll\n")
if(NOT listed STREQUAL expected)
    message(FATAL_ERROR "SHA256SUMS holds:\n${listed}\nnot:\n${expected}")
endif()
# Each local header's time and date, in the order the format writes them: every entry's.
file(READ "${zip}" bytes HEX)
string(REGEX MATCHALL "504b0304" entries "${bytes}")
list(LENGTH entries count)
if(NOT count EQUAL 5)
    message(FATAL_ERROR "the zip holds ${count} entries, not the three files and two folders")
endif()
string(REGEX MATCHALL "504b0304140000000000${DATED}" right "${bytes}")
list(LENGTH right right_count)
if(NOT right_count EQUAL 5)
    message(FATAL_ERROR "${right_count} of the 5 entries are dated ${DATED} (DOS time, then date)")
endif()
message(STATUS "${CPACK_PACKAGE_FILE_NAME}.zip: 5 entries dated ${DATED}; SHA256SUMS:\n${listed}")
