#!/usr/bin/env bash
# Makes the Wine prefix of the serial-line tests: every COM port a test uses mapped,
# through Wine's registry, to a path of that test's own (where its socat cable puts the
# unit's end), and the null graphics driver, so that Qt's event loop gets the hidden
# window it needs without a display. All of it is done once, before any test runs:
# tests that share the prefix never restart its server.
#   host_wine_prefix.sh [--headless] PREFIX DEVICE_DIR COM_NUMBER...
# --headless leaves Wine's graphics driver as it comes, which makes no window without a
# display: the prefix where the tools must say so rather than hang.
set -euo pipefail
graphics=null
if [ "$1" = --headless ]; then
    graphics=
    shift
fi
prefix=$1 devices=$2
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

rm -rf "$prefix"
mkdir -p "$devices"
wineboot --init >/dev/null 2>&1
wineserver --wait
if [ -n "$graphics" ]; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d "$graphics" /f >/dev/null
fi
for n in "$@"; do
    wine reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "$devices/com$n" /f >/dev/null
done
# The dosdevices links are written from the key when Wine starts: stop its server, start
# a program, and wait for the server to end again.
wineserver -k || true
wineserver --wait
wine cmd /c exit >/dev/null 2>&1
wineserver --wait
for n in "$@"; do
    link=$(readlink "$prefix/dosdevices/com$n" || true)
    if [ "$link" != "$devices/com$n" ]; then
        echo "host_wine_prefix.sh: COM$n leads to '$link', not $devices/com$n" >&2
        exit 1
    fi
done
echo "Wine prefix $prefix: COM$1..COM${!#} mapped into $devices${graphics:+, graphics driver $graphics}"
