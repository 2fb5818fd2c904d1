# The build's own Wine prefix, made once: at build time, so that the test programs can be asked
# for their cases as soon as CTest starts, and again by the fixture test in front of every
# test, should the folder have gone since. A new prefix takes several seconds to make.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 1 FLOORLOCK_WINE_PREFIX)
set(wine_ready "${CMAKE_CURRENT_BINARY_DIR}/wine-prefix.ready")
add_custom_command(
    OUTPUT "${wine_ready}"
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c exit 0
    COMMAND "${CMAKE_COMMAND}" -E touch "${wine_ready}"
    COMMENT "Making the Wine prefix ${FLOORLOCK_WINE_PREFIX}"
    VERBATIM)
add_custom_target(floorlock_wine_prefix DEPENDS "${wine_ready}")

add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c exit 0)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
