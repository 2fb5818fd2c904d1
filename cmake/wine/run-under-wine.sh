#!/bin/sh
# Runs a Windows program under Wine in the build's own prefix, with nothing that could wait for
# a person: no debug chatter, no Mono or Gecko installer, no window.
#   run-under-wine.sh PREFIX PROGRAM [ARGUMENTS...]
set -e
WINEPREFIX="$1"
shift
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
exec wine "$@"
