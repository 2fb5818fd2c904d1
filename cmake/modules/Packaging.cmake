# The package a player unzips into the framework's folder: plugins/Floorlock.dll (stripped),
# plugins/settings/floorlock.set, and beside the plug-in its two texts under names of its own,
# plugins/Floorlock-README.txt (README.md's players' part) and plugins/Floorlock-LICENSE.txt,
# so that unzipping overwrites nothing of another plug-in's. `cmake --install --component plugin` lays out only the plug-in's
# two files; the package adds the texts.
#
# Only a build against the framework's SDK makes the release, Floorlock-<version>-win64.zip: a
# build against our stand-in makes a package for its tests, named so.
if(NOT WIN32)
    return()
endif()

install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION plugins RENAME Floorlock-LICENSE.txt
        COMPONENT package)
include(PlayersGuide)
floorlock_players_guide("${PROJECT_BINARY_DIR}/Floorlock-README.txt")
install(FILES "${PROJECT_BINARY_DIR}/Floorlock-README.txt" DESTINATION plugins COMPONENT package)

set(CPACK_GENERATOR ZIP)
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
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_ALL plugin package)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
