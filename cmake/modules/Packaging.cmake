# The package a player unzips into the framework's folder: plugins/Floorlock.dll (stripped),
# plugins/settings/floorlock.set, and beside the plug-in its two texts under names of its own,
# plugins/Floorlock-README.txt (README.md's players' part) and plugins/Floorlock-LICENSE.txt,
# so that unzipping overwrites nothing of another plug-in's. `cmake --install --component plugin`
# lays out only the plug-in's two files; the package adds the texts.
#
# Only a build against the framework's SDK makes the release, Floorlock-<version>-win64.zip: a
# build against our stand-in makes a package for its tests, named so. Beside it CPack writes
# SHA256SUMS, the checksums of the zip and of the DLL in it.
#
# The zip is written by floorlock-zip (programs/releasezip), not by CPack's own archiver, which
# records the time of each file and the user who made it: its bytes follow from the files alone,
# dated SOURCE_DATE_EPOCH as it is when CPack runs, or else the time of the commit built.
if(NOT WIN32)
    return()
endif()

# Both texts with Windows line ends, whatever the checkout's, written as they are (a configured
# file would have its line ends made the platform's again).
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
string(REPLACE "\r\n" "\n" license "${license}")
string(REPLACE "\n" "\r\n" license "${license}")
file(WRITE "${PROJECT_BINARY_DIR}/Floorlock-LICENSE.txt.new" "${license}")
file(COPY_FILE "${PROJECT_BINARY_DIR}/Floorlock-LICENSE.txt.new" "${PROJECT_BINARY_DIR}/Floorlock-LICENSE.txt"
     ONLY_IF_DIFFERENT)
file(REMOVE "${PROJECT_BINARY_DIR}/Floorlock-LICENSE.txt.new")
install(FILES "${PROJECT_BINARY_DIR}/Floorlock-LICENSE.txt" DESTINATION plugins COMPONENT package)
include(PlayersGuide)
floorlock_players_guide("${PROJECT_BINARY_DIR}/Floorlock-README.txt")
install(FILES "${PROJECT_BINARY_DIR}/Floorlock-README.txt" DESTINATION plugins COMPONENT package)

# The time the package's entries carry where SOURCE_DATE_EPOCH is not set: the commit's.
set(floorlock_commit_time 315532800)  # 1980-01-01, the zip format's first day
find_program(FLOORLOCK_GIT git)
if(FLOORLOCK_GIT AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
    execute_process(COMMAND "${FLOORLOCK_GIT}" -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
        set(floorlock_commit_time "${commit_time}")
    endif()
endif()

# Where floorlock-zip is, for the package script to find: a build of one configuration has one,
# which `cpack` packages without -C, as CPack's users type it; a build of several has one for
# each, and -C says which.
get_property(floorlock_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(floorlock_multi_config)
    file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/floorlock-zip-$<CONFIG>.path"
         CONTENT "$<TARGET_FILE:floorlock-zip>")
    list(JOIN CMAKE_CONFIGURATION_TYPES ", " CPACK_FLOORLOCK_CONFIGURATIONS)
else()
    file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/floorlock-zip.path" CONTENT "$<TARGET_FILE:floorlock-zip>")
endif()

set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${PROJECT_SOURCE_DIR}/cmake/scripts/MakeReleasePackage.cmake")
set(CPACK_FLOORLOCK_BINARY_DIR "${PROJECT_BINARY_DIR}")
set(CPACK_FLOORLOCK_COMMIT_TIME "${floorlock_commit_time}")
# A cross build runs floorlock-zip, a Windows program, through its emulator.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" CPACK_FLOORLOCK_EMULATOR)
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(FLOORLOCK_PACKAGE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
if(NOT FLOORLOCK_SDK_DIR)
    string(APPEND FLOORLOCK_PACKAGE_NAME "-standin-test-build")
endif()
set(CPACK_PACKAGE_FILE_NAME "${FLOORLOCK_PACKAGE_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# A release is stripped where it is linked (ReproducibleBuild): strip writes its own time.
set(CPACK_STRIP_FILES OFF)
set(CPACK_COMPONENTS_ALL plugin package)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
