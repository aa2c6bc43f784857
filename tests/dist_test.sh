#!/usr/bin/env bash
# The integrators' package (make dist) unpacked as a user would: every file README.txt
# counts on is there and listed, SHA256SUMS covers each, bench/ holds the tools, the
# driver, QtCore4.dll with every runtime DLL it imports, Qt's licence, unit.ini and the
# manual, README.txt lists the DLL's export table, and no text or message in the zip
# names a file the zip does not hold; then, under Wine in a prefix of its own made as
# README.txt says, every command README.txt gives for a command prompt is run through
# Wine's cmd, in the folder README.txt names, with quorvane-host.exe on COM3 and
# quorvane-master.exe on COM4 (joined by a socat cable), and the programs run from
# another current folder too.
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

failures=0 n=0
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
for f in README.txt SHA256SUMS driver/Quorvane.dll driver/quorvane-check.exe bench/Quorvane.dll \
         bench/quorvane-check.exe bench/quorvane-host.exe bench/quorvane-master.exe bench/MANUAL.txt \
         bench/QtCore4.dll bench/unit.ini bench/LICENSE.LGPL bench/LGPL_EXCEPTION.txt bench/qt4-core.patch; do
    [ -f "$f" ] || fail "no $f in the zip"
done
for f in Quorvane.dll quorvane-check.exe; do
    cmp -s "driver/$f" "bench/$f" || fail "driver/$f and bench/$f differ"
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
for f in README.txt bench/unit.ini bench/MANUAL.txt SHA256SUMS; do
    if [ -f "$f" ] && grep -qv $'\r$' "$f"; then
        fail "$f has $(grep -cv $'\r$' "$f") lines without CR LF, the first: $(grep -nv $'\r$' "$f" | head -n1)"
    fi
done

# The export names README.txt lists are Quorvane.dll's export table, both ways, and
# README.txt counts them right: an integrator compares the two with dumpbin or objdump.
if [ -f driver/Quorvane.dll ]; then
    listed=$(sed -n '/^Entry points$/,/^To see the export table/p' "$readme" | grep '^  [^ ]' | tr -s ' ' '\n' |
             grep . | LC_ALL=C sort)
    exported=$("$objdump" -p driver/Quorvane.dll | sed -n '/Ordinal\/Name Pointer/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' |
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
        <(tr -d '\r' < SHA256SUMS | sed 's/^[0-9a-f]*  //' | LC_ALL=C sort) ||
    fail "SHA256SUMS does not list exactly the zip's files (above: - unlisted, + not in the zip)"

# No text and no program in the zip names a file it does not hold: the documents of the
# source tree (tools/README.md), its sources, other files. Names are taken as files by
# their extension, or as a path into one of the source tree's folders. Windows' own DLLs
# and programs and the host's debug Qt are no files of the package.
system_files='kernel32.dll msvcrt.dll msvcr90.dll msvcrtd.dll qtcored4.dll cmd.exe certutil.exe'
folders=$(cd "$root" && { ls -d */; ls -d tools/*/ | sed 's|^tools/||'; } | sed 's|/$||' |
          grep -vx -e '' -e bench -e 'build.*' -e dist | sort -u | paste -sd'|')
in_zip=$(find . -type f -printf '%f\n' | tr 'A-Z' 'a-z')
named_files() {
    grep -oaE "[A-Za-z0-9_.+-]+\.(md|txt|ini|cpp|h|sh|cmake|mk|py|patch|in|dll|exe)\b|\b($folders)/[A-Za-z0-9_./-]*[A-Za-z0-9_]" |
        sort -u || true
}
while read -r f; do
    case "$f" in *.exe|*.dll) names=$(strings -a "$f" | { grep -E '\.(md|txt|ini|cpp)\b|/' || true; } | named_files) ;;
                 *) names=$(tr -d '\r' < "$f" | named_files) ;; esac
    for name in $names; do
        base=$(basename "$name" | tr 'A-Z' 'a-z')
        case "$name" in */*) fail "$f names $name, which the zip does not hold"; continue ;; esac
        grep -qxF "$base" <<<"$in_zip" && continue
        [[ " $system_files " == *" $base "* ]] && continue
        fail "$f names $name, which the zip does not hold"
    done
done < <(find . -type f \( -name '*.txt' -o -name '*.ini' -o -name '*.exe' -o -name '*.dll' \) ! -name 'LICENSE*' ! -name 'LGPL*' ! -name 'QtCore4.dll' ! -name 'lib*.dll' | LC_ALL=C sort)

# The manual holds every section of tools/README.md, with every row of its tables (the
# [unit] parameters, the terminal programs), but those marked for developers only.
if [ -f bench/MANUAL.txt ]; then
    python3 "$root/tests/dist_manual_check.py" "$root/tools/README.md" bench/MANUAL.txt ||
        fail "bench/MANUAL.txt lacks parts of tools/README.md (above)"
fi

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
for line in "$wine_setting" "Never copy bench" "qt-everywhere-opensource-src-4.8.7" "sha256sum -c SHA256SUMS"; do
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
    run() {
        local name=$1; shift
        local status=0
        wine "$@" < /dev/null > "$scratch/$name.out" 2>&1 || status=$?
        tr -d '\r' < "$scratch/$name.out" > "$scratch/$name.txt"
        echo $status
    }
    # The programs run from another folder than their own: the top one.
    status=$(run top-check 'bench\quorvane-check.exe')
    [ "$status" = 0 ] || fail "bench\\quorvane-check.exe run from the top folder exited with $status: $(cat "$scratch/top-check.txt")"
    status=$(run top-host 'bench\quorvane-host.exe' --help)
    [ "$status" = 0 ] && grep -q -- '--port' "$scratch/top-host.txt" ||
        fail "bench\\quorvane-host.exe --help run from the top folder exited with $status: $(cat "$scratch/top-host.txt")"

    # COM3 and COM4 joined by a socat cable; the ports' device links are made from the
    # registry when Wine starts: its server is stopped and started again.
    for n in 3 4; do
        wine reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "$scratch/com$n" /f >/dev/null
    done
    restart_wine() {
        wineserver -k 2>/dev/null || true
        wineserver --wait
        wineserver -p30 </dev/null >/dev/null 2>&1
        wine cmd /c exit </dev/null >/dev/null 2>&1
    }
    restart_wine
    socat -d -d "pty,raw,echo=0,link=$scratch/com3" "pty,raw,echo=0,link=$scratch/com4" 2>"$scratch/socat.err" &
    socat_pid=$!
    started+=("$socat_pid")
    wait_for "$scratch/socat.err" "starting data transfer loop" $socat_pid || true

    # Every command README.txt gives for a command prompt ("  > "), in its order, through
    # Wine's cmd, in the folder its "cd" lines lead to. What each must show is a table
    # by the command's form; a command the table does not know fails, so that none goes
    # untried. A host serves until the next host command (Wine's server is stopped then,
    # with every program of this prefix), a polling master until the next host or the end.
    folder=$PWD
    host_up=no n=0
    while IFS= read -r command; do
        n=$((n + 1)) out=$scratch/command$n.out
        cmd_of() { (cd "$folder" && wine cmd /c "$command" </dev/null >"$out" 2>&1); }
        said() { tr -d '\r' < "$out"; }
        case "$command" in
            "cd "*)
                status=0; cmd_of || status=$?
                target=$folder/${command#cd }
                [ "$status" = 0 ] && [ -z "$(said)" ] && [ -d "$target" ] ||
                    fail "\"$command\": status $status, $(said)"
                folder=$(cd "$target" && pwd) ;;
            "certutil -hashfile "*" SHA256")
                # Wine's certutil prints nothing; Windows' prints the hash, which must be
                # the file's line of SHA256SUMS.
                file=${command#certutil -hashfile }; file=${file% SHA256}; file=${file//\\//}
                status=0; cmd_of || status=$?
                sum=$(tr -d '\r' < "$top/SHA256SUMS" | grep "  $file\$" | cut -d' ' -f1)
                [ "$status" = 0 ] && [ -f "$folder/$file" ] && [ -n "$sum" ] || fail "\"$command\": status $status, $(said)"
                if [ -n "$(said)" ] && ! said | tr -d ' ' | grep -qi "$sum"; then fail "\"$command\" does not print $sum: $(said)"; fi ;;
            "quorvane-check.exe")
                status=0; cmd_of || status=$?
                [ "$status" = 0 ] && said | head -n1 | grep -qE '^ok +library .*Quorvane\.dll: version [0-9.]+, commit [0-9a-f]{12}' &&
                    said | sed -n 2p | grep -qE '^ok +qt .*\\bench\\QtCore4\.dll 4\.8\.7:' ||
                    fail "\"$command\": status $status, $(said)" ;;
            *" --help")
                status=0; cmd_of || status=$?
                [ "$status" = 0 ] && said | grep -q -- '--port' || fail "\"$command\": status $status, $(said)" ;;
            "quorvane-host.exe --port COM3 "*)
                [ $host_up = no ] || restart_wine
                (cd "$folder" && exec wine cmd /c "$command" </dev/null >"$out" 2>&1) &
                started+=($!)
                host_up=yes
                wait_for "$out" "listening on COM3" $! || true
                case "$command" in *--simulate*) wait_for "$out" "unit simulated" $! || true ;; esac ;;
            "quorvane-master.exe --port COM4 "*"--poll "*"--csv "*)
                csv=${command##*--csv }
                (cd "$folder" && exec wine cmd /c "$command" </dev/null >"$out" 2>&1) &
                started+=($!)
                wait_for "$folder/$csv" ",RTV1," $! || true ;;
            "quorvane-master.exe --port COM4 RTV1")
                status=0; cmd_of || status=$?
                [ "$status" = 0 ] && said | grep -q 'RTV1 temperature 25.3' || fail "\"$command\": status $status, $(said)" ;;
            "quorvane-master.exe --port COM4 "*)
                status=0; cmd_of || status=$?
                [ "$status" = 0 ] || fail "\"$command\": status $status, $(said)" ;;
            *) fail "README.txt gives the command \"$command\", which this check does not run" ;;
        esac
    done < <(sed -n 's/^  > //p' "$readme")
    [ $n -ge 8 ] || fail "README.txt gives only $n commands for a command prompt"
    kill $socat_pid 2>/dev/null || true
    wait $socat_pid 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wineserver --wait
fi

[ $failures -eq 0 ] || { echo "dist_test.sh: $failures failures in $zip"; exit 1; }
echo "dist_test.sh: $(basename "$zip") holds every file README.txt counts on and names no other$([ $wine_run = yes ] && echo "; README.txt's $n commands ran under Wine's cmd")"
