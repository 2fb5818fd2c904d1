# Configures and builds a second build of the project from a script that CTest runs, failing
# with CMake's own output when either step fails.
#   include(NestedBuild) then floorlock_configure_and_build(<build folder> <what> <arguments...>)
function(floorlock_configure_and_build build what)
    execute_process(COMMAND "${CMAKE_COMMAND}" -B "${build}" -G Ninja ${ARGN}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "configuring ${what} failed:\n${out}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" RESULT_VARIABLE status
                    OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "building ${what} failed:\n${out}")
    endif()
endfunction()
