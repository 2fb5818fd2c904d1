# What a Floorlock module may export, shared by the ELF and the PE checks: the plain names
# exports, getPlugin and deleteMe, and the members of BakkesMod::Plugin::BakkesModPlugin (its
# constructors, assignments, destructor, hooks, virtual table and type information), each of
# the members present. Fails on anything else.
#   include(ModuleExportRules) then floorlock_check_module_exports(<module> <symbol list>)
cmake_policy(VERSION 3.25)

set(floorlock_base_prefix "_ZN9BakkesMod6Plugin15BakkesModPlugin")
set(floorlock_base_class_data "^_ZT[VI]N9BakkesMod6Plugin15BakkesModPluginE$")
set(floorlock_base_vtable "_ZTVN9BakkesMod6Plugin15BakkesModPluginE")
set(floorlock_base_on_load "${floorlock_base_prefix}6onLoadEv")
set(floorlock_base_on_unload "${floorlock_base_prefix}8onUnloadEv")

function(floorlock_check_module_exports module symbols)
    set(plain "")
    foreach(symbol IN LISTS symbols)
        if(symbol MATCHES "^(exports|getPlugin|deleteMe)$")
            list(APPEND plain "${symbol}")
        elseif(NOT symbol MATCHES "^${floorlock_base_prefix}" AND NOT symbol MATCHES
                                                                  "${floorlock_base_class_data}")
            message(FATAL_ERROR "${module} exports a name the host does not look up: ${symbol}")
        endif()
    endforeach()
    list(SORT plain)
    if(NOT plain STREQUAL "deleteMe;exports;getPlugin")
        message(FATAL_ERROR "${module}: plain exports are '${plain}', expected deleteMe, exports and getPlugin")
    endif()

    # Compilers emit a constructor's or destructor's complete or base-object form, or both.
    foreach(member IN ITEMS "C[12]Ev" "C[12]ERKS1_" "C[12]EOS1_" "aSERKS1_" "aSEOS1_" "D[12]Ev"
                            "6onLoadEv" "8onUnloadEv")
        set(found FALSE)
        foreach(symbol IN LISTS symbols)
            if(symbol MATCHES "^${floorlock_base_prefix}${member}$")
                set(found TRUE)
            endif()
        endforeach()
        if(NOT found)
            message(FATAL_ERROR "${module} does not export the base-class member ${floorlock_base_prefix}${member}")
        endif()
    endforeach()
    if(NOT "${floorlock_base_vtable}" IN_LIST symbols)
        message(FATAL_ERROR "${module} does not export the base class's virtual table")
    endif()
endfunction()

# Fails unless the plug-in's vtable, in `nm -S` lines, is 32 bytes on a 64-bit module: the
# offset and type words, then onLoad and onUnload. The host calls through this table, so a slot
# more (a destructor, a third hook) would shift what it calls.
function(floorlock_check_plugin_vtable module nm_sizes)
    if(NOT nm_sizes MATCHES "(^|\n)[0-9a-f]+ ([0-9a-f]+) [a-zA-Z] _ZTV9Floorlock\n")
        message(FATAL_ERROR "${module} has no symbol for Floorlock's vtable")
    endif()
    math(EXPR table_size "0x${CMAKE_MATCH_2}")
    if(NOT table_size EQUAL 32)
        message(FATAL_ERROR "Floorlock's vtable is ${table_size} bytes, not 32: "
                            "two words and the two hooks")
    endif()
endfunction()

# The same names as MSVC's C++ ABI decorates them: the base class's memberwise special members, its
# two hooks and its vtable. MSVC's /sdl adds __autoclassinit2, which has no form in C++ source;
# only cl.exe makes it.
set(floorlock_msvc_base_vtable "??_7BakkesModPlugin@Plugin@BakkesMod@@6B@")
set(floorlock_msvc_base_on_load "?onLoad@BakkesModPlugin@Plugin@BakkesMod@@UEAAXXZ")
set(floorlock_msvc_base_on_unload "?onUnload@BakkesModPlugin@Plugin@BakkesMod@@UEAAXXZ")
set(floorlock_msvc_base_members
    "??0BakkesModPlugin@Plugin@BakkesMod@@QEAA@XZ"
    "??0BakkesModPlugin@Plugin@BakkesMod@@QEAA@AEBV012@@Z"
    "??0BakkesModPlugin@Plugin@BakkesMod@@QEAA@$$QEAV012@@Z"
    "??4BakkesModPlugin@Plugin@BakkesMod@@QEAAAEAV012@AEBV012@@Z"
    "??4BakkesModPlugin@Plugin@BakkesMod@@QEAAAEAV012@$$QEAV012@@Z"
    "??1BakkesModPlugin@Plugin@BakkesMod@@QEAA@XZ"
    "${floorlock_msvc_base_on_load}"
    "${floorlock_msvc_base_on_unload}"
    "${floorlock_msvc_base_vtable}")
set(floorlock_msvc_sdl_member "?__autoclassinit2@BakkesModPlugin@Plugin@BakkesMod@@QEAAX_K@Z")

# Fails unless the names are exactly exports, getPlugin, deleteMe and the MSVC-decorated base
# members (with __autoclassinit2 when WITH_SDL is true).
function(floorlock_check_msvc_module_exports module names with_sdl)
    set(expected deleteMe exports getPlugin ${floorlock_msvc_base_members})
    if(with_sdl)
        list(APPEND expected "${floorlock_msvc_sdl_member}")
    endif()
    foreach(name IN LISTS names)
        if(NOT name IN_LIST expected)
            message(FATAL_ERROR "${module} exports a name the host does not look up: ${name}")
        endif()
    endforeach()
    foreach(name IN LISTS expected)
        if(NOT name IN_LIST names)
            if(name MATCHES "BakkesModPlugin")
                message(FATAL_ERROR "${module} does not export the base-class member ${name}")
            endif()
            message(FATAL_ERROR "${module} does not export ${name}")
        endif()
    endforeach()
endfunction()
