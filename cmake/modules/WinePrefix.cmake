# The build's own Wine prefix, made once: at build time, so that the test programs can be asked
# for their cases as soon as CTest starts, and again by the fixture test in front of every
# test, should the folder have gone since. A new prefix takes several seconds to make; both
# wait until Wine has finished with it. A build that runs its programs through an emulator of
# its own makes no prefix.
if(NOT FLOORLOCK_WINE_PREFIX)
    add_custom_target(floorlock_wine_prefix)
    return()
endif()
set(make_prefix "${PROJECT_SOURCE_DIR}/cmake/wine/make-wine-prefix.sh" "${FLOORLOCK_WINE_PREFIX}")
set(wine_ready "${CMAKE_CURRENT_BINARY_DIR}/wine-prefix.ready")
add_custom_command(
    OUTPUT "${wine_ready}"
    COMMAND ${make_prefix}
    COMMAND "${CMAKE_COMMAND}" -E touch "${wine_ready}"
    COMMENT "Making the Wine prefix ${FLOORLOCK_WINE_PREFIX}"
    VERBATIM)
add_custom_target(floorlock_wine_prefix DEPENDS "${wine_ready}")

add_test(NAME wine_prefix COMMAND ${make_prefix})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
