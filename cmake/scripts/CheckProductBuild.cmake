# Configures and builds Floorlock as a consumer does, with a compiler and CMake and nothing of
# the developers' tools: GoogleTest and Google Benchmark are hidden from the build.
#   cmake -DSOURCE_DIR=src -DWORK=dir -DCXX=g++ -P CheckProductBuild.cmake
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/helpers/NestedBuild.cmake")

file(REMOVE_RECURSE "${WORK}")
floorlock_configure_and_build(
    "${WORK}" "a plain build" -S "${SOURCE_DIR}" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${CXX}"
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
if(EXISTS "${WORK}/CTestTestfile.cmake" OR EXISTS "${WORK}/tests")
    message(FATAL_ERROR "a plain build has tests; they belong to developer mode")
endif()
foreach(file IN ITEMS source/Floorlock/Floorlock.so programs/hostprogram/floorlock-host)
    if(NOT EXISTS "${WORK}/${file}")
        message(FATAL_ERROR "a plain build made no ${file}")
    endif()
endforeach()
message(STATUS "A plain build with no test tools made the module and the host program")
