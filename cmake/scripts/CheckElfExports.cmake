# Fails unless the module's dynamic symbol table defines exactly the names the host looks up.
#   cmake -DMODULE=path/Floorlock.so -DNM=nm [-DCHECK_VIRTUAL_TABLE=ON] -P CheckElfExports.cmake
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../modules/ModuleExportRules.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/helpers/ToolOutput.cmake")

floorlock_tool_lines(lines "${MODULE}" "${NM}" -D --defined-only)
set(symbols "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" symbol "${line}")
    list(APPEND symbols "${symbol}")
endforeach()
floorlock_check_module_exports("${MODULE}" "${symbols}")
message(STATUS "${MODULE}: exports, getPlugin, deleteMe and the base class's members, nothing else")

# The plug-in's own vtable, from the module's full symbol table. AddressSanitizer pads every
# global with a red zone, so its builds skip this.
if(NOT CHECK_VIRTUAL_TABLE)
    return()
endif()
floorlock_tool_output(full_table "${MODULE}" "${NM}" -S --defined-only)
floorlock_check_plugin_vtable("${MODULE}" "${full_table}")
message(STATUS "${MODULE}: Floorlock's vtable holds the two hooks only")
