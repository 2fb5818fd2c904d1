# The mingw-w64 build sees what cl.exe's C4996 sees: the project's targets compile with
# mingw-w64's marks of the names MSVC's C runtime deprecates, and every compile goes through
# cmake/scripts/CheckCrtDeprecations.cmake, which fails on those names and lets through the
# few that only mingw-w64 marks. Code built inside the project from elsewhere (GoogleTest) is not
# ours to change and compiles without the marks.
#   include(CrtDeprecations)   (after Warnings, before any target)
set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND}" -P
                                "${PROJECT_SOURCE_DIR}/cmake/scripts/CheckCrtDeprecations.cmake" --)
target_compile_definitions(floorlock_warnings INTERFACE __MINGW_MSVC_COMPAT_WARNINGS)
# The launcher decides which deprecations fail; mingw-w64's own marks must not stop -Werror.
target_compile_options(floorlock_warnings INTERFACE -Wno-error=deprecated-declarations)
