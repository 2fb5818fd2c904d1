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

# The plug-in's own vtable, from the module's full symbol table: the
# offset and type words, then onLoad and onUnload, and nothing more (no destructor, no third
# hook). The host calls through this table, so a slot more would shift what it calls.
# AddressSanitizer pads every global with a red zone, so its builds skip this.
if(NOT CHECK_VIRTUAL_TABLE)
    return()
endif()
floorlock_tool_output(full_table "${MODULE}" "${NM}" -S --defined-only)
if(NOT full_table MATCHES "[0-9a-f]+ ([0-9a-f]+) [a-zA-Z] _ZTV9Floorlock\n")
    message(FATAL_ERROR "${MODULE} has no symbol for Floorlock's vtable")
endif()
math(EXPR table_size "0x${CMAKE_MATCH_1}")
if(NOT table_size EQUAL 32)
    message(FATAL_ERROR "Floorlock's vtable is ${table_size} bytes, not 32: "
                        "two words and the two hooks")
endif()
message(STATUS "${MODULE}: Floorlock's vtable holds the two hooks only")
