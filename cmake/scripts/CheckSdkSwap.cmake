# Builds the module as the framework's SDK build does, against a folder laid out as that SDK:
# stages include/ from our declarations and lib/ from the built stand-in library, configures a
# second build with FLOORLOCK_SDK_DIR pointing there, builds it and fails unless the module
# compiled against the staged headers and linked the staged library, with nothing of host/
# and no stand-in, test or program target in that build.
#   cmake -DSOURCE_DIR=src -DWORK=dir -DSDK_LIBRARY=libpluginsdk.so -DCXX=g++ -DNINJA=ninja [-DTOOLCHAIN=file]
#         -P CheckSdkSwap.cmake
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/helpers/NestedBuild.cmake")

set(sdk "${WORK}/sdk")
set(build "${WORK}/build")
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SOURCE_DIR}/host/include" DESTINATION "${sdk}")
file(COPY "${SDK_LIBRARY}" DESTINATION "${sdk}/lib")

set(arguments -S "${SOURCE_DIR}" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${CXX}"
              "-DFLOORLOCK_SDK_DIR=${sdk}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
if(TOOLCHAIN)
    list(APPEND arguments "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
floorlock_configure_and_build("${build}" "against the staged SDK" ${arguments})

file(READ "${build}/compile_commands.json" commands)
if(NOT commands MATCHES "(-I|-isystem )${sdk}/include")
    message(FATAL_ERROR "the module did not compile against ${sdk}/include")
endif()
if(commands MATCHES "${SOURCE_DIR}/host/")
    message(FATAL_ERROR "the SDK build still compiles against host/")
endif()

execute_process(COMMAND "${NINJA}" -C "${build}" -t commands Floorlock OUTPUT_VARIABLE link
                RESULT_VARIABLE status)
string(REGEX MATCH "[^\n]*-o [^\n]*Floorlock[.](so|dll)[^\n]*" link_line "${link}")
if(NOT status EQUAL 0 OR link_line STREQUAL "")
    message(FATAL_ERROR "no link command for the module in:\n${link}")
endif()
if(NOT link_line MATCHES "${sdk}/lib/")
    message(FATAL_ERROR "the module did not link the staged library:\n${link_line}")
endif()
if(link_line MATCHES "/host/")
    message(FATAL_ERROR "the module linked something of host/:\n${link_line}")
endif()

execute_process(COMMAND "${NINJA}" -C "${build}" -t targets all OUTPUT_VARIABLE targets)
foreach(absent IN ITEMS floorlock-host hostprogram loader standin module_test)
    if(targets MATCHES "(^|\n)${absent}:")
        message(FATAL_ERROR "the SDK build has the target ${absent}, which only our own build has")
    endif()
endforeach()
message(STATUS "Floorlock built against the staged SDK in ${sdk}: ${link_line}")
