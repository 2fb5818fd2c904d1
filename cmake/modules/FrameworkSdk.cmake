# The host framework's SDK as a folder laid out as the framework ships it: include/ with the
# SDK's headers and lib/ with the pluginsdk import library. The module links it as `pluginsdk`,
# the same name our stand-in has, so nothing else in the build changes.
if(NOT EXISTS "${FLOORLOCK_SDK_DIR}/include")
    message(FATAL_ERROR "FLOORLOCK_SDK_DIR=${FLOORLOCK_SDK_DIR} has no include/ folder")
endif()
find_library(
    FLOORLOCK_PLUGINSDK_LIBRARY
    NAMES pluginsdk
    PATHS "${FLOORLOCK_SDK_DIR}/lib"
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(pluginsdk UNKNOWN IMPORTED)
set_target_properties(
    pluginsdk PROPERTIES IMPORTED_LOCATION "${FLOORLOCK_PLUGINSDK_LIBRARY}"
                         INTERFACE_INCLUDE_DIRECTORIES "${FLOORLOCK_SDK_DIR}/include")
message(STATUS "Building the module against the SDK in ${FLOORLOCK_SDK_DIR}: ${FLOORLOCK_PLUGINSDK_LIBRARY}")
