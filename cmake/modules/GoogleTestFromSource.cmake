# GoogleTest built inside the project from a source tree on this machine (Debian's
# libgtest-dev ships one in /usr/src/googletest), so that a cross build runs the same suites
# as the native one. Nothing is downloaded.
function(floorlock_googletest_from_source source_dir)
    if(NOT EXISTS "${source_dir}/CMakeLists.txt")
        message(FATAL_ERROR "No GoogleTest sources in ${source_dir}: apt-get install libgtest-dev "
                            "libgmock-dev, or set FLOORLOCK_GOOGLETEST_SOURCE")
    endif()
    # Our warnings are for our own code; GoogleTest builds with its own.
    set(CMAKE_CXX_FLAGS "")
    set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
    set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
    set(INSTALL_GTEST OFF)
    set(BUILD_GMOCK ON)
    set(gtest_disable_pthreads ON)
    # MSVC: GoogleTest takes the C runtime DLL (/MD), as every other target here does.
    set(gtest_force_shared_crt ON)
    add_subdirectory("${source_dir}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    foreach(library gtest gmock)
        if(NOT TARGET GTest::${library})
            add_library(GTest::${library} ALIAS ${library})
        endif()
    endforeach()
endfunction()
