cmake_policy(VERSION 3.25)

# Fails unless the module's dynamic symbol table defines exactly the names the host looks up:
# exports, getPlugin, deleteMe, and members of BakkesMod::Plugin::BakkesModPlugin.
#   cmake -DMODULE=path/Floorlock.so -DNM=nm -P CheckElfExports.cmake
execute_process(
    COMMAND "${NM}" -D --defined-only "${MODULE}"
    OUTPUT_VARIABLE table
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${MODULE}")
endif()

string(REPLACE "\n" ";" lines "${table}")
set(plain "")
set(base_members "")
foreach(line IN LISTS lines)
    if(line STREQUAL "")
        continue()
    endif()
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" symbol "${line}")
    if(symbol MATCHES "^(exports|getPlugin|deleteMe)$")
        list(APPEND plain "${symbol}")
    elseif(symbol MATCHES "^_ZN9BakkesMod6Plugin15BakkesModPlugin" OR symbol STREQUAL
                                                                      "_ZTVN9BakkesMod6Plugin15BakkesModPluginE")
        list(APPEND base_members "${symbol}")
    else()
        message(FATAL_ERROR "${MODULE} exports a name the host does not look up: ${symbol}")
    endif()
endforeach()

list(SORT plain)
if(NOT plain STREQUAL "deleteMe;exports;getPlugin")
    message(FATAL_ERROR "plain exports are '${plain}', expected deleteMe, exports and getPlugin")
endif()

# Mangled names of the base class's members: default, copy and move constructors, both
# assignments, the destructor (compilers emit the complete or the base-object form, or both),
# both hooks and the virtual table.
set(prefix "_ZN9BakkesMod6Plugin15BakkesModPlugin")
set(expected_members
    "${prefix}C[12]Ev" "${prefix}C[12]ERKS1_" "${prefix}C[12]EOS1_" "${prefix}aSERKS1_"
    "${prefix}aSEOS1_" "${prefix}D[12]Ev" "${prefix}6onLoadEv" "${prefix}8onUnloadEv"
    "_ZTVN9BakkesMod6Plugin15BakkesModPluginE")
foreach(pattern IN LISTS expected_members)
    set(found FALSE)
    foreach(member IN LISTS base_members)
        if(member MATCHES "^${pattern}$")
            set(found TRUE)
        endif()
    endforeach()
    if(NOT found)
        message(FATAL_ERROR "${MODULE} does not export the base-class member ${pattern}")
    endif()
endforeach()
message(STATUS "${MODULE}: exports, getPlugin, deleteMe and the base class's members, nothing else")
