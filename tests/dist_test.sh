#!/usr/bin/env bash
# The integrators' package (make dist) unpacked as a user would: every file README.txt
# counts on is there and listed, SHA256SUMS covers each, bench/ holds QtCore4.dll with
# every runtime DLL it imports, Qt's licence and unit.ini, and README.txt lists the DLL's
# export table; then, under Wine in a prefix of its own made as README.txt says, the
# tools run from bench/ as README.txt says:
# quorvane-check.exe passes, the tools' --help answers, and quorvane-host.exe serves
# unit.ini on COM3 to quorvane-master.exe on COM4 (joined by a socat cable).
#   dist_test.sh ZIP [--no-wine]
set -euo pipefail
zip=$(realpath "$1")
wine_run=yes
[ "${2:-}" = --no-wine ] && wine_run=no
root=$(cd "$(dirname "$0")/.." && pwd)
objdump=${WIN32_OBJDUMP:-i686-w64-mingw32-objdump}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dist_test.XXXXXX")
started=()
cleanup() {
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -d "$scratch/wine" ]; then WINEPREFIX="$scratch/wine" wineserver -k 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Waits (up to 60 s) for a line matching PATTERN in FILE, written by the process PID:
# its end ends the wait.
wait_for() {
    local file=$1 pattern=$2 pid=$3 end=$((SECONDS + 60))
    until grep -q -- "$pattern" "$file" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null; then
            grep -q -- "$pattern" "$file" 2>/dev/null && return 0
            fail "no line '$pattern' before it ended: $(cat "$file" "${file%.*}.err" 2>/dev/null | tr -d '\r')"
            return 1
        fi
        [ $SECONDS -lt $end ] || { fail "no line '$pattern' within 60 s: $(tr -d '\r' < "$file")"; return 1; }
        sleep 0.1
    done
}

unzip -q "$zip" -d "$scratch/unpacked"
top=$(find "$scratch/unpacked" -mindepth 1 -maxdepth 1)
[ "$(echo "$top" | wc -l)" -eq 1 ] && [ -d "$top" ] || { echo "FAIL: the zip holds more than one top folder"; exit 1; }
cd "$top"
readme=$scratch/README.txt
tr -d '\r' < README.txt > "$readme"

# The files README.txt relies on, each named in it.
for f in Quorvane.dll quorvane-check.exe quorvane-host.exe quorvane-master.exe README.txt SHA256SUMS \
         bench/QtCore4.dll bench/unit.ini bench/LICENSE.LGPL bench/LGPL_EXCEPTION.txt bench/qt4-core.patch; do
    [ -f "$f" ] || fail "no $f in the zip"
done
while read -r f; do
    grep -qF "$(basename "$f")" "$readme" || fail "README.txt does not name $f"
done < <(find . -type f | sed 's|^\./||')

# Every DLL the bench's QtCore4.dll needs beyond Windows' own, and what those need.
if [ -f bench/QtCore4.dll ]; then
    for dll in bench/*.dll; do
        for need in $("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: \(lib.*\.dll\)$/\1/p'); do
            [ -f "bench/$need" ] || fail "$dll imports $need, which bench/ lacks"
        done
    done
    grep -qa '4\.8\.7' bench/QtCore4.dll || fail "bench/QtCore4.dll is not Qt 4.8.7"
fi

# The commit it was built from, to rebuild it from.
grep -qE "^Built from the project's commit [0-9a-f]{40}" "$readme" ||
    fail "README.txt names no commit it was built from: $(grep -m1 '^Built from' "$readme")"

# The texts a Windows user opens end every line in CR LF.
for f in README.txt bench/unit.ini; do
    if [ -f "$f" ] && grep -qv $'\r$' "$f"; then
        fail "$f has $(grep -cv $'\r$' "$f") lines without CR LF, the first: $(grep -nv $'\r$' "$f" | head -n1)"
    fi
done

# The export names README.txt lists are Quorvane.dll's export table, both ways, and
# README.txt counts them right: an integrator compares the two with dumpbin or objdump.
if [ -f Quorvane.dll ]; then
    listed=$(sed -n '/^Entry points$/,/^To see the export table/p' "$readme" | grep '^  [^ ]' | tr -s ' ' '\n' |
             grep . | LC_ALL=C sort)
    exported=$("$objdump" -p Quorvane.dll | sed -n '/Ordinal\/Name Pointer/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' |
               LC_ALL=C sort)
    diff -u <(echo "$exported") <(echo "$listed") ||
        fail "README.txt's entry points are not Quorvane.dll's export table (above: - exported but not listed, + listed but not exported)"
    numbers=(zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen
             sixteen seventeen eighteen nineteen twenty)
    count=$(echo "$listed" | grep -c .)
    grep -q "^Exactly these ${numbers[$count]:-$count} names appear" "$readme" ||
        fail "README.txt does not say \"Exactly these ${numbers[$count]:-$count} names appear\" of its $count names"
fi

# No build path in any file, in 8-bit or in UTF-16 text: neither this tree's nor a Qt
# cache's folder (qt4-KEY).
while read -r f; do
    texts=$( { strings -a "$f"; strings -a -e l "$f"; } )
    if grep -qF -e "$root" <<<"$texts"; then fail "$f names the build's folder $root"; fi
    if grep -qE 'quorvane/qt4-[0-9a-f]{16}' <<<"$texts"; then
        fail "$f names a Qt cache's folder: $(grep -m1 -E 'quorvane/qt4-[0-9a-f]{16}' <<<"$texts")"
    fi
done < <(find . -type f)

# SHA256SUMS: right, and of every file.
sha256sum --quiet -c SHA256SUMS || fail "SHA256SUMS does not match the files (above)"
diff -u <(find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort) \
        <(sed 's/^[0-9a-f]*  //' SHA256SUMS | LC_ALL=C sort) ||
    fail "SHA256SUMS does not list exactly the zip's files (above: - unlisted, + not in the zip)"

# unit.ini: the demo's registers, under a comment for a bench user (none of make), and
# README.txt shows it whole.
if [ -f bench/unit.ini ]; then
    cmp -s <(tr -d '\r' < bench/unit.ini | grep -v '^;') <(grep -v '^;' "$root/tools/demo/demo.ini") ||
        fail "bench/unit.ini's registers are not tools/demo/demo.ini's"
    if grep -q 'make' bench/unit.ini; then fail "bench/unit.ini speaks of make: $(grep 'make' bench/unit.ini)"; fi
    shown=$(tr -d '\r' < bench/unit.ini | sed 's/^./  &/')
    [[ $(cat "$readme") == *"$shown"* ]] || fail "README.txt does not show bench/unit.ini whole, as it is"
fi
grep -qs 'GNU LESSER GENERAL PUBLIC LICENSE' bench/LICENSE.LGPL && grep -qs 'Version 2.1' bench/LICENSE.LGPL ||
    fail "bench/LICENSE.LGPL is not the LGPL 2.1"
grep -qs 'Qt LGPL Exception' bench/LGPL_EXCEPTION.txt || fail "bench/LGPL_EXCEPTION.txt is not Qt's LGPL exception"

# What README.txt tells a bench user.
wine_setting="wine reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /t REG_SZ /d null /f"
for line in "$wine_setting" "copy Quorvane.dll quorvane-check.exe quorvane-host.exe quorvane-master.exe bench" \
            "Never copy bench" "qt-everywhere-opensource-src-4.8.7"; do
    grep -qF -- "$line" "$readme" || fail "README.txt lacks \"$line\""
done

if [ $wine_run = yes ] && [ $failures -eq 0 ]; then
    export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    wineboot --init >/dev/null 2>&1
    wineserver --wait
    # One server while programs keep coming, holding none of their output open (one a
    # program starts keeps that program's descriptors, and may end under the next one).
    wineserver -p30 </dev/null >/dev/null 2>&1
    eval "$wine_setting" >/dev/null
    # The bench set-up README.txt gives, run from a prompt in bench/.
    cp Quorvane.dll quorvane-check.exe quorvane-host.exe quorvane-master.exe bench/
    cd bench
    run() {
        local name=$1; shift
        local status=0
        wine "$@" < /dev/null > "$scratch/$name.out" 2>&1 || status=$?
        tr -d '\r' < "$scratch/$name.out" > "$scratch/$name.txt"
        echo $status
    }
    status=$(run check quorvane-check.exe)
    [ "$status" = 0 ] || fail "quorvane-check.exe in bench/ exited with $status: $(cat "$scratch/check.txt")"
    head -n1 "$scratch/check.txt" | grep -qE '^ok +qt .*\\bench\\QtCore4\.dll 4\.8\.7:' ||
        fail "quorvane-check.exe did not find bench\\QtCore4.dll, Qt 4.8.7: $(head -n1 "$scratch/check.txt")"
    for tool in quorvane-host quorvane-master; do
        status=$(run "$tool" "$tool.exe" --help)
        [ "$status" = 0 ] && grep -q -- '--port' "$scratch/$tool.txt" ||
            fail "$tool.exe --help in bench/ exited with $status: $(cat "$scratch/$tool.txt")"
    done

    # A bench session as README.txt gives it: the host on COM3 with unit.ini, the master
    # on COM4, the two ports joined by a socat cable. The ports' device links are made
    # from the registry when Wine starts: its server is stopped and started again.
    for n in 3 4; do
        wine reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "$scratch/com$n" /f >/dev/null
    done
    wineserver -k 2>/dev/null || true
    wineserver --wait
    wineserver -p30 </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    socat -d -d "pty,raw,echo=0,link=$scratch/com3" "pty,raw,echo=0,link=$scratch/com4" 2>"$scratch/socat.err" &
    socat_pid=$!
    started+=("$socat_pid")
    if wait_for "$scratch/socat.err" "starting data transfer loop" $socat_pid; then
        wine quorvane-host.exe --port COM3 --baud 9600 --preset unit.ini \
            </dev/null >"$scratch/host.out" 2>"$scratch/host.err" &
        host_pid=$!
        started+=("$host_pid")
        if wait_for "$scratch/host.out" "listening on COM3" $host_pid; then
            status=$(run master quorvane-master.exe --port COM4 RTV1)
            [ "$status" = 0 ] && grep -q 'RTV1 temperature 25.3' "$scratch/master.txt" ||
                fail "quorvane-master.exe RTV1 exited with $status: $(cat "$scratch/master.txt")"
            wait_for "$scratch/host.out" '"RTV1\\r\\n" -> "+25.3 C\$\\r\\n"' $host_pid || true
        fi
        kill $host_pid 2>/dev/null || true
        wait $host_pid 2>/dev/null || true
    fi
    kill $socat_pid 2>/dev/null || true
    wait $socat_pid 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wineserver --wait
fi

[ $failures -eq 0 ] || { echo "dist_test.sh: $failures failures in $zip"; exit 1; }
echo "dist_test.sh: $(basename "$zip") holds every file README.txt counts on; the tools run from bench/$([ $wine_run = yes ] && echo ' under Wine')"
