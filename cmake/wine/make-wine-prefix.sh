#!/bin/sh
# Makes a Wine prefix, or brings it up to date, and waits until Wine has finished with it, so
# that no test starts while the prefix is still being set up.
#   make-wine-prefix.sh PREFIX
set -e
WINEPREFIX="$1"
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
wineboot --init
wineserver --wait
