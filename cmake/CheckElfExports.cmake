# Fails unless the module's dynamic symbol table defines exactly the names the host looks up.
#   cmake -DMODULE=path/Floorlock.so -DNM=nm -P CheckElfExports.cmake
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/ModuleExportRules.cmake")

execute_process(
    COMMAND "${NM}" -D --defined-only "${MODULE}"
    OUTPUT_VARIABLE table
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${MODULE}")
endif()

string(REPLACE "\n" ";" lines "${table}")
set(symbols "")
foreach(line IN LISTS lines)
    if(NOT line STREQUAL "")
        string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" symbol "${line}")
        list(APPEND symbols "${symbol}")
    endif()
endforeach()
floorlock_check_module_exports("${MODULE}" "${symbols}")
message(STATUS "${MODULE}: exports, getPlugin, deleteMe and the base class's members, nothing else")
