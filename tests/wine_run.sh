#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own prefix, without Wine's own
# diagnostics; the exit status is the program's. The C runtime writes CR LF line
# ends, which are turned back into LF for the tools that read the output (CTest's
# test discovery among them).
#   wine_run.sh PREFIX PROGRAM [ARGS...]
#   wine_run.sh PREFIX --init      creates the prefix, returns once Wine has settled
set -euo pipefail
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No Mono or Gecko installer prompts, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ "$1" = --init ]; then
    wineboot --init
    exec wineserver --wait
fi
wine "$@" | tr -d '\r'
