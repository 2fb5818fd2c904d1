# The Windows programs of a cross build (the tests, the host program) run under Wine, in a Wine
# prefix of the build's own inside its build folder, wherever that folder is. A build that names
# another emulator keeps it.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(FLOORLOCK_WINE_PREFIX "${PROJECT_BINARY_DIR}/wineprefix")
    set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/cmake/wine/run-under-wine.sh"
                                      "${FLOORLOCK_WINE_PREFIX}")
endif()
