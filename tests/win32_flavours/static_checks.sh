#!/usr/bin/env bash
# What Wine would let pass: a missing import is bound to a stub that fails only when
# called, so the import and export tables are read here instead (objdump -p).
#
#   static_checks.sh library DLL
#       the library under test imports nothing from a QtCore4.dll
#   static_checks.sh facade mingw44|msvc OUT
#       the stand-in OUT/FLAVOUR/QtCore4.dll exports what that kind of Qt exports,
#       passed on as facade.sh meant, and imports that Qt's C runtime
#   static_checks.sh programs mingw44|msvc "PROGRAM;..."
#       each test program links the real Qt as QtCore4g.dll, and that kind of host's
#       C runtime
#
# OBJDUMP from the environment. Prints what it checked; exits 1 on the first failure.
set -euo pipefail
: "${OBJDUMP:?static_checks.sh: OBJDUMP not set}"

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

imports() { "$OBJDUMP" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort; }
imports_one() { imports "$1" | grep -qx "$2"; }
# NAME code|data|forwarded RVA, and for forwarders their target.
exports() {
    awk -f "$here/dll_exports.awk" <("$OBJDUMP" -h "$1") <("$OBJDUMP" -p "$1")
}
forwarders() { "$OBJDUMP" -p "$1" | sed -n 's/.*Forwarder RVA -- //p' | sort; }

case "$1" in
library)
    dll=$2
    [ -f "$dll" ] || fail "$dll not found"
    qt=$(imports "$dll" | grep '^qtcore' || true)
    [ -z "$qt" ] || fail "$(basename "$dll") imports from $qt: $("$OBJDUMP" -p "$dll" |
        sed -n "/DLL Name: $qt/I,/^\$/p" | awk 'NR > 2 && NF { print $NF }' | tr '\n' ' ')"
    echo "$(basename "$dll") imports $(imports "$dll" | tr '\n' ' ')and nothing from a Qt Core"
    ;;

facade)
    flavour=$2 out=$3
    facade=$out/$flavour/QtCore4.dll
    real=$out/QtCore4g.exports
    [ -f "$facade" ] && [ -s "$real" ] || fail "$facade or $real missing"
    exports "$facade" > "$out/$flavour/facade.exports"
    names=$(cut -d' ' -f1 "$out/$flavour/facade.exports")
    case "$flavour" in
    msvc)
        # MSVC's names only, exactly the table's, each forwarded to the Itanium name
        # of the same row; the C runtime msvcr90.dll.
        itanium=$(grep -c '^_Z' <<< "$names" || true)
        [ "$itanium" -eq 0 ] || fail "exports $itanium Itanium names: $(grep '^_Z' <<< "$names" | head -3 | tr '\n' ' ')"
        diff <(cut -d' ' -f2 "$out/msvc/names" | sort) <(sort <<< "$names") ||
            fail "exports other names than the table's (above)"
        diff <(awk '{ print "QtCore4g." $1 }' "$out/msvc/names" | sort) <(forwarders "$facade") ||
            fail "forwards to other names than the table's (above)"
        while read -r itanium msvc _; do
            grep -qx "$msvc forwarded" <(cut -d' ' -f1,2 "$out/msvc/facade.exports") || fail "$msvc is not forwarded"
            [ "$("$OBJDUMP" -p "$facade" | grep -F -- "-- QtCore4g.$itanium" | wc -l)" -eq 1 ] ||
                fail "$msvc is not forwarded to QtCore4g.$itanium"
        done < "$out/msvc/names"
        [ "$(imports "$facade" | tr '\n' ' ')" = "msvcr90.dll " ] ||
            fail "imports $(imports "$facade" | tr '\n' ' '), not msvcr90.dll alone"
        echo "msvc QtCore4.dll: $(wc -l < "$out/msvc/names") MSVC names forwarded to QtCore4g.dll, no Itanium name, C runtime msvcr90.dll"
        ;;
    mingw44)
        # Every name of the real Qt; its member functions the wrappers, everything
        # else forwarded under its own name. A few names whose kind is known for
        # certain are checked by name.
        diff <(cut -d' ' -f1 "$real" | sort) <(sort <<< "$names") > /dev/null ||
            fail "does not export exactly the names of QtCore4g.dll"
        diff <(awk '$2 == "forward" { print "QtCore4g." $1 }' "$out/mingw44/exports" | sort) <(forwarders "$facade") > /dev/null ||
            fail "forwards other names than the facade's table"
        members=$(awk '$2 == "member"' "$out/mingw44/exports" | wc -l)
        own=$(awk '$2 == "code"' "$out/mingw44/facade.exports" | wc -l)
        [ "$members" -eq "$own" ] || fail "$own exports of its own code, $members member functions"
        while read -r name how; do
            got=$(awk -v n="$name" '$1 == n { print $2 }' "$out/mingw44/facade.exports")
            [ "$got" = "$how" ] || fail "$name: ${got:-not exported}, expected $how"
        done <<'NAMES'
_Z5qFreePv forwarded
_Z7qMallocj forwarded
_Z8qVersionv forwarded
_ZN7QString4freeEPNS_4DataE forwarded
_ZN10QByteArray11shared_nullE forwarded
_ZN9QListData11shared_nullE forwarded
_ZN5QFile6removeERK7QString forwarded
_ZN7QString7sprintfEPKcz forwarded
_ZN10QByteArray6resizeEi code
_ZN10QByteArrayC1EPKci code
_ZN10QByteArrayC2EPKci code
_ZN9QListData6appendEv code
_ZNK7QString3argExiiRK5QChar code
_ZN5QFile6removeEv code
_ZN7QObjectD0Ev code
NAMES
        [ "$(imports "$facade" | tr '\n' ' ')" = "msvcrt.dll qtcore4g.dll " ] ||
            fail "imports $(imports "$facade" | tr '\n' ' '), not msvcrt.dll and QtCore4g.dll"
        echo "mingw44 QtCore4.dll: $(wc -l <<< "$names") names, $members member functions taking \`this\` on the stack, the rest forwarded to QtCore4g.dll; C runtime msvcrt.dll"
        ;;
    *) fail "unknown flavour $flavour" ;;
    esac
    ;;

programs)
    flavour=$2
    IFS=';' read -r -a programs <<< "$3"
    case "$flavour" in
    msvc) runtime=msvcr90.dll other=msvcrt.dll ;;
    mingw44) runtime=msvcrt.dll other=msvcr90.dll ;;
    *) fail "unknown flavour $flavour" ;;
    esac
    [ ${#programs[@]} -gt 0 ] || fail "no test programs given"
    for program in "${programs[@]}"; do
        list=$(imports "$program")
        name=$(basename "$program")
        grep -qx qtcore4g.dll <<< "$list" || fail "$name does not import QtCore4g.dll"
        ! grep -qx qtcore4.dll <<< "$list" || fail "$name imports QtCore4.dll"
        grep -qx "$runtime" <<< "$list" || fail "$name does not import $runtime"
        ! grep -qx "$other" <<< "$list" || fail "$name imports $other"
    done
    echo "${#programs[@]} test programs import QtCore4g.dll and $runtime, not QtCore4.dll nor $other"
    ;;

*) fail "usage: static_checks.sh library|facade|programs ..." ;;
esac
