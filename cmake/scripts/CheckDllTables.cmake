# Reads Floorlock.dll's export and import tables with the cross toolchain's objdump and fails
# unless: the export directory names the module Floorlock.dll; exports, getPlugin and deleteMe
# are exported under exactly those names; the other exports are all members of the plug-in
# base class and include each of them; and the DLL imports only Windows system DLLs and
# pluginsdk.dll, which itself imports only system DLLs; Floorlock.dll imports no setlocale (a
# plug-in must never switch the host's process-wide locale), and stripped it stays small.
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DSTRIP=x86_64-w64-mingw32-strip
#         -DMODULE=Floorlock.dll -DSDK=pluginsdk.dll -P ...
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../modules/ModuleExportRules.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/helpers/ToolOutput.cmake")

function(read_tables dll out_name out_exports out_imports out_dump)
    floorlock_tool_output(dump "${dll}" "${OBJDUMP}" -p)
    string(REPLACE "\n" ";" lines "${dump}")
    set(name "")
    set(exports "")
    set(imports "")
    set(in_names FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^Name[ \t]+[0-9a-fA-F]+[ \t]+(.+)$")
            set(name "${CMAKE_MATCH_1}")
        elseif(line MATCHES "DLL Name: (.+)$")
            list(APPEND imports "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
            set(in_names TRUE)
        elseif(in_names AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] (.+)$")
            list(APPEND exports "${CMAKE_MATCH_1}")
        elseif(in_names)
            set(in_names FALSE)
        endif()
    endforeach()
    set(${out_name} "${name}" PARENT_SCOPE)
    set(${out_exports} "${exports}" PARENT_SCOPE)
    set(${out_imports} "${imports}" PARENT_SCOPE)
    set(${out_dump} "${dump}" PARENT_SCOPE)
endfunction()

# What a Windows installation has of its own; the GCC runtime DLLs are not among them.
set(system_dll_pattern
    "^(KERNEL32|kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|USER32|ADVAPI32|ntdll|WS2_32|SHELL32|ole32)\\.dll$")

function(check_imports dll imports allowed_extra)
    foreach(import IN LISTS imports)
        if(import MATCHES "${system_dll_pattern}")
            message(STATUS "${dll} imports the system DLL ${import}")
        elseif(import IN_LIST allowed_extra)
            message(STATUS "${dll} imports ${import}")
        else()
            message(FATAL_ERROR "${dll} imports ${import}, which is no Windows system DLL")
        endif()
    endforeach()
endfunction()

read_tables("${MODULE}" name exports imports dump)
if(NOT name STREQUAL "Floorlock.dll")
    message(FATAL_ERROR "the export directory names the module '${name}', not Floorlock.dll")
endif()

floorlock_check_module_exports("Floorlock.dll" "${exports}")
if(dump MATCHES "[ \t]_?_?w?setlocale[ \t]*\n")
    message(FATAL_ERROR "Floorlock.dll imports setlocale")
endif()

# What a player downloads: the DLL without its symbols.
set(stripped_limit 524288)
get_filename_component(scratch "${MODULE}" DIRECTORY)
set(stripped "${scratch}/Floorlock.stripped.dll")
execute_process(COMMAND "${STRIP}" -o "${stripped}" "${MODULE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${STRIP} could not strip ${MODULE}")
endif()
file(SIZE "${stripped}" stripped_size)
file(REMOVE "${stripped}")
if(stripped_size GREATER_EQUAL stripped_limit)
    message(FATAL_ERROR "Floorlock.dll stripped is ${stripped_size} bytes, over ${stripped_limit}")
endif()
message(STATUS "Floorlock.dll stripped: ${stripped_size} bytes")
check_imports("Floorlock.dll" "${imports}" "pluginsdk.dll")

read_tables("${SDK}" sdk_name sdk_exports sdk_imports sdk_dump)
check_imports("pluginsdk.dll" "${sdk_imports}" "")
message(STATUS "Floorlock.dll: its three names and the base class's members, system DLLs only")
