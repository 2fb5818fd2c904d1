# What a binary tool (nm, objdump, llvm-readobj) prints of a file, for the scripts that read a
# module's tables; fails, naming the tool, the file and what it said, when it cannot read it.
#   include(ToolOutput) then
#   floorlock_tool_output(<text variable> <file> <tool> [options...])   the text as printed
#   floorlock_tool_lines(<list variable> <file> <tool> [options...])    its non-empty lines
function(floorlock_tool_output out file tool)
    execute_process(COMMAND "${tool}" ${ARGN} "${file}" OUTPUT_VARIABLE text
                    ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${tool} could not read ${file}: ${errors}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(floorlock_tool_lines out file tool)
    floorlock_tool_output(text "${file}" "${tool}" ${ARGN})
    string(REPLACE "\n" ";" lines "${text}")
    list(REMOVE_ITEM lines "")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()
