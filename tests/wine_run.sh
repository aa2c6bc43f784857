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
# One server for the prefix while programs keep coming. The one Wine starts by itself
# stays 3 seconds after its last program, and the programs it starts beside the first
# one (services.exe, explorer.exe and the like) live as long and hold that first one's
# output open: its test ends only when the server does, and a program that meets the
# server on its way out fails with "wine client error: recvmsg: Connection reset by
# peer" (seen under ctest --repeat on two busy cores). So the server is started here,
# to stay 30 seconds, with a program of no output that brings up the rest; under a
# lock, so that no program starts in between.
mkdir -p "$prefix"
(
    flock 9
    if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
        wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
) 9>"$prefix/.wine_run.lock"
wine "$@" | tr -d '\r'
