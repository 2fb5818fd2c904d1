# The release package a player unzips into the framework's folder:
#   Floorlock-<version>-win64.zip: plugins/Floorlock.dll (stripped), plugins/settings/floorlock.set,
#   LICENSE and README.txt.
# `cmake --install --component plugin` lays out only the plug-in's two files; the package adds
# the two texts.
if(NOT WIN32)
    return()
endif()

install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/packaging/README.txt"
        DESTINATION . COMPONENT package)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(FLOORLOCK_PACKAGE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_FILE_NAME "${FLOORLOCK_PACKAGE_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_ALL plugin package)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
