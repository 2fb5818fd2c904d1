# GTest::gtest and GTest::gmock for the test programs: built inside the project from a source
# tree on this machine (Debian's libgtest-dev ships one in /usr/src/googletest; a cross build
# and a libc++ build need one compiled as they are), or else the installed package. Nothing is
# downloaded.
#   include(GoogleTestLibraries)
if(CMAKE_CROSSCOMPILING)
    set(default_source "/usr/src/googletest")
else()
    set(default_source "")
endif()
set(FLOORLOCK_GOOGLETEST_SOURCE "${default_source}"
    CACHE PATH "GoogleTest's sources, built inside the project; empty: the installed package")

if(NOT FLOORLOCK_GOOGLETEST_SOURCE)
    find_package(GTest REQUIRED)
    return()
endif()
if(NOT EXISTS "${FLOORLOCK_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest sources in ${FLOORLOCK_GOOGLETEST_SOURCE}: apt-get install "
                        "libgtest-dev libgmock-dev, or set FLOORLOCK_GOOGLETEST_SOURCE")
endif()
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(INSTALL_GTEST OFF)
set(BUILD_GMOCK ON)
set(gtest_disable_pthreads ON)
# MSVC: GoogleTest takes the C runtime DLL (/MD), as every other target here does.
set(gtest_force_shared_crt ON)
add_subdirectory("${FLOORLOCK_GOOGLETEST_SOURCE}" "${PROJECT_BINARY_DIR}/googletest"
                 EXCLUDE_FROM_ALL SYSTEM)
foreach(library gtest gmock)
    if(NOT TARGET GTest::${library})
        add_library(GTest::${library} ALIAS ${library})
    endif()
endforeach()
