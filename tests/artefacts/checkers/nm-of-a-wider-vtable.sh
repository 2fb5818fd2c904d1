#!/bin/sh
# nm as it would print a module whose exports are right and whose vtable has a slot too many:
# with -D the dynamic symbol table's names, with -S the full table's vtable and its size.
base=_ZN9BakkesMod6Plugin15BakkesModPlugin
case "$1" in
-D)
    for name in exports getPlugin deleteMe "${base}C1Ev" "${base}C2ERKS1_" "${base}C1EOS1_" \
        "${base}aSERKS1_" "${base}aSEOS1_" "${base}D2Ev" "${base}6onLoadEv" "${base}8onUnloadEv" \
        _ZTVN9BakkesMod6Plugin15BakkesModPluginE _ZTIN9BakkesMod6Plugin15BakkesModPluginE; do
        echo "0000000000001000 T $name"
    done
    ;;
-S) echo "0000000000022cb0 0000000000000028 V _ZTV9Floorlock" ;;
esac
