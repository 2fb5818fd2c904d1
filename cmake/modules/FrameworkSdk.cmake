# The host framework's SDK as a folder laid out as the framework ships it: include/ with the
# SDK's headers and lib/ with the pluginsdk import library. The module links it as `pluginsdk`,
# the same name our stand-in has, so nothing else in the build changes. A folder without both
# stops the configure: a release must never be built against anything else.
set(header "${FLOORLOCK_SDK_DIR}/include/bakkesmod/plugin/bakkesmodplugin.h")
if(NOT EXISTS "${header}")
    message(FATAL_ERROR "FLOORLOCK_SDK_DIR=${FLOORLOCK_SDK_DIR} is no SDK folder: it has no "
                        "include/bakkesmod/plugin/bakkesmodplugin.h")
endif()
find_library(
    FLOORLOCK_PLUGINSDK_LIBRARY
    NAMES pluginsdk
    PATHS "${FLOORLOCK_SDK_DIR}/lib"
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT FLOORLOCK_PLUGINSDK_LIBRARY)
    message(FATAL_ERROR "FLOORLOCK_SDK_DIR=${FLOORLOCK_SDK_DIR} is no SDK folder: it has no "
                        "pluginsdk library in lib/")
endif()
add_library(pluginsdk UNKNOWN IMPORTED)
set_target_properties(
    pluginsdk PROPERTIES IMPORTED_LOCATION "${FLOORLOCK_PLUGINSDK_LIBRARY}"
                         INTERFACE_INCLUDE_DIRECTORIES "${FLOORLOCK_SDK_DIR}/include"
                         # The framework's headers are not ours to warn about.
                         INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${FLOORLOCK_SDK_DIR}/include")
message(STATUS "Building the module against the SDK in ${FLOORLOCK_SDK_DIR}: ${FLOORLOCK_PLUGINSDK_LIBRARY}")
