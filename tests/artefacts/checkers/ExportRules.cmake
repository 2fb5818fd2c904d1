# The export rules fed one module's names, whole or with one fault (CASE): a whole module passes,
# and each fault must fail with its reason.
#   cmake -DCASE=<whole|extra-name|no-delete-me|no-on-unload|no-base-vtable|extra-slot|no-vtable>
#         -P ExportRules.cmake
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/modules/ModuleExportRules.cmake")

set(base "_ZN9BakkesMod6Plugin15BakkesModPlugin")
set(names exports getPlugin deleteMe "${base}C1Ev" "${base}C2ERKS1_" "${base}C1EOS1_"
          "${base}aSERKS1_" "${base}aSEOS1_" "${base}D2Ev" "${base}6onLoadEv" "${base}8onUnloadEv"
          "_ZTVN9BakkesMod6Plugin15BakkesModPluginE" "_ZTIN9BakkesMod6Plugin15BakkesModPluginE")
set(vtable "0000000000022cb0 0000000000000020 V _ZTV9Floorlock\n")
if(CASE STREQUAL "extra-name")
    list(APPEND names "_ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEED2Ev")
elseif(CASE STREQUAL "no-delete-me")
    list(REMOVE_ITEM names deleteMe)
elseif(CASE STREQUAL "no-on-unload")
    list(REMOVE_ITEM names "${base}8onUnloadEv")
elseif(CASE STREQUAL "no-base-vtable")
    list(REMOVE_ITEM names "_ZTVN9BakkesMod6Plugin15BakkesModPluginE")
elseif(CASE STREQUAL "extra-slot")
    set(vtable "0000000000022cb0 0000000000000028 V _ZTV9Floorlock\n")
elseif(CASE STREQUAL "no-vtable")
    set(vtable "0000000000022cb0 0000000000000020 V _ZTV8Floorloc\n")
elseif(NOT CASE STREQUAL "whole")
    message(FATAL_ERROR "no case named '${CASE}'")
endif()
floorlock_check_module_exports(Floorlock.so "${names}")
floorlock_check_plugin_vtable(Floorlock.so "${vtable}")
message(STATUS "${CASE}: passed the export rules")
