#!/usr/bin/env bash
# Stand-ins for the Qt Core of each kind of host, made from the project's own Qt 4.8.7
# QtCore4.dll (see README.md beside this script):
#
#   facade.sh qtcore4g OUT QTCORE4_DLL
#       OUT/QtCore4g.dll, the real Qt under another name, and its import library
#       OUT/libQtCore4g.a, for the test programs to link.
#   facade.sh mingw44 OUT QT_INCLUDE_DIR
#       OUT/mingw44/QtCore4.dll: Qt as MinGW GCC 4.4 builds it, member functions
#       taking `this` on the stack. Needs OUT/QtCore4g.dll.
#   facade.sh msvc OUT NAMES_HEADER
#       OUT/msvc/QtCore4.dll: Qt as MSVC builds it, under MSVC's names only, with
#       msvcr90.dll as its C runtime. The names are those of NAMES_HEADER
#       (qt4/qt4_names.h). Needs OUT/QtCore4g.dll. Also OUT/msvc/debug/QtCored4.dll,
#       the same as a debug build: on msvcrtd.dll.
#
# Tools from the environment: OBJDUMP, DLLTOOL, CXXFILT, AS (MinGW-w64 binutils), CXX
# (the MinGW-w64 g++ whose C++ headers clang reads), CLANGXX, LLD_LINK, and MINGW_LIB,
# the folder of MinGW-w64's import libraries (libmsvcrt.a, libmsvcr90.a).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
die() { echo "facade.sh: $*" >&2; exit 1; }
for tool in OBJDUMP DLLTOOL CXXFILT AS CXX CLANGXX LLD_LINK MINGW_LIB; do
    [ -n "${!tool:-}" ] || die "$tool not set"
done

[ $# -eq 3 ] || die "usage: facade.sh qtcore4g|mingw44|msvc OUT INPUT"
what=$1 out=$2 input=$3
mkdir -p "$out"

# A member wrapper passes this many words of arguments on; the longest list among
# QtCore's members is 24 words (QMetaMethod::invoke), and the build checks it.
window=32

# No entry point, no C runtime start-up: the facades only pass calls on.
# DLL (default QtCore4.dll) in DIR.
link_facade() {
    local dir=$1 dll=QtCore4.dll
    shift
    case "${1:-}" in *.dll) dll=$1; shift ;; esac
    "$LLD_LINK" /NOLOGO /DLL /NOENTRY /MACHINE:X86 /SAFESEH:NO /NODEFAULTLIB \
        /OUT:"$dir/$dll" /IMPLIB:"$dir/${dll%.dll}-facade.lib" "$@"
}

case "$what" in
qtcore4g)
    cp "$input" "$out/QtCore4g.dll"
    "$OBJDUMP" -h "$input" > "$out/QtCore4g.sections"
    "$OBJDUMP" -p "$input" > "$out/QtCore4g.headers"
    awk -f "$here/dll_exports.awk" "$out/QtCore4g.sections" "$out/QtCore4g.headers" > "$out/QtCore4g.exports"
    [ -s "$out/QtCore4g.exports" ] || die "no exports read from $input"
    grep -q ' forwarded ' "$out/QtCore4g.exports" && die "$input forwards exports; not a Qt this script knows"
    { echo "LIBRARY QtCore4g.dll"; echo "EXPORTS"
      awk '{ print "    " $1 ($2 == "data" ? " DATA" : "") }' "$out/QtCore4g.exports"; } > "$out/QtCore4g.def"
    # dlltool names the import descriptor after the output file as given.
    (cd "$out" && "$DLLTOOL" --input-def QtCore4g.def --dllname QtCore4g.dll --output-lib libQtCore4g.a)
    ;;

mingw44)
    exports=$out/QtCore4g.exports
    [ -s "$exports" ] || die "$exports missing: run facade.sh qtcore4g first"
    dir=$out/mingw44
    mkdir -p "$dir"
    # Which exported functions are static members or free functions: clang reads Qt's
    # headers as this MinGW g++ would and names each declaration's mangled name.
    includes=()
    while read -r path; do
        case "$path" in */c++*) includes+=(-isystem "$path") ;; esac
    done < <(echo | "$CXX" -xc++ -E -v - 2>&1 | sed -n '/^#include <...> search starts here:/,/^End of search list/p' | sed 's/^ *//')
    echo '#include <QtCore/QtCore>' > "$dir/qtcore.cpp"
    "$CLANGXX" --target=i686-w64-mingw32 -fsyntax-only -nostdinc++ "${includes[@]}" -DQT_DLL \
        -isystem "$input" -isystem "$input/QtCore" -Xclang -ast-dump=json "$dir/qtcore.cpp" |
        grep -E '^ *"(kind|name|mangledName|storageClass|inner)": ' |
        awk -f "$here/clang_decls.awk" | sort -u > "$dir/declarations"
    grep -q '^_ZN7QString4freeEPNS_4DataE CXXMethodDecl static$' "$dir/declarations" ||
        die "clang's declarations of Qt's headers lack the static QString::free; see $dir/declarations"
    cut -d' ' -f1 "$exports" | "$CXXFILT" -n > "$dir/demangled"
    paste -d'\t' <(cut -d' ' -f1,2,3 "$exports") "$dir/demangled" |
        awk -v window=$window -v exports="$dir/exports.rsp" -v asm="$dir/members.s" -v table="$dir/exports" \
            -f "$here/mingw44_facade.awk" "$dir/declarations" -
    # No wrapped function takes more argument words than a wrapper passes on: each
    # one's code is read up to its first return, whose operand is the bytes removed.
    awk '$2 == "member" { print $1 }' "$dir/exports" > "$dir/members"
    "$OBJDUMP" -d --no-show-raw-insn "$out/QtCore4g.dll" |
        awk -v window=$window -f "$here/popped_words.awk" \
            <(awk 'FNR == NR { member[$1] = 1; next } ($1 in member) { print $3 }' "$dir/members" "$exports") \
            <(sed -n 's/^ImageBase[[:space:]]*//p' "$out/QtCore4g.headers") - > "$dir/popped" ||
        die "a member function's returns not all read, or one takes more than $window words of arguments; see $dir/popped"
    "$AS" --32 "$dir/members.s" -o "$dir/members.o"
    # Exports as options, not a module definition: lld-link would give a forwarder's
    # target the i386 underscore there.
    link_facade "$dir" @"$dir/exports.rsp" "$dir/members.o" /INCLUDE:_qv_runtime_imports \
        "$out/libQtCore4g.a" "$MINGW_LIB/libmsvcrt.a"
    ;;

msvc)
    exports=$out/QtCore4g.exports
    [ -s "$exports" ] || die "$exports missing: run facade.sh qtcore4g first"
    dir=$out/msvc
    mkdir -p "$dir"
    # The table's rows: {"declaration", "itanium", "msvc"}; a declaration without
    # parentheses is data.
    sed -n 's/^ *{"\([^"]*\)", *"\([^"]*\)", *"\([^"]*\)"}, *$/\2 \3 \1/p' "$input" > "$dir/names"
    [ -s "$dir/names" ] && [ "$(wc -l < "$dir/names")" -eq "$(grep -c '^ *{"' "$input")" ] ||
        die "the rows of $input are not all {\"declaration\", \"itanium\", \"msvc\"}"
    exports_args=()
    while read -r itanium msvc declaration; do
        grep -q "^$itanium " "$exports" || die "QtCore4g.dll does not export $itanium ($declaration)"
        case "$declaration" in *"("*) data= ;; *) data=,DATA ;; esac
        exports_args+=("/EXPORT:$msvc=QtCore4g.$itanium$data")
    done < "$dir/names"
    # Its C runtime as MSVC 2008's Qt has it: the import table names msvcr90.dll.
    printf '%s\n' '    .section .rdata,"dr"' '    .globl _qv_runtime_imports' '_qv_runtime_imports:' \
        '    .long __imp__free, __imp__malloc' > "$dir/runtime.s"
    "$AS" --32 "$dir/runtime.s" -o "$dir/runtime.o"
    link_facade "$dir" "${exports_args[@]}" "$dir/runtime.o" /INCLUDE:_qv_runtime_imports "$MINGW_LIB/libmsvcr90.a"
    # And as a host built in debug mode has it: QtCored4.dll on a debug C runtime. Wine
    # has msvcrtd.dll (MinGW-w64's libmsvcrtd.a lacks malloc and free, so dlltool makes
    # the import library).
    mkdir -p "$dir/debug"
    printf '%s\n' 'LIBRARY msvcrtd.dll' EXPORTS '    free' '    malloc' > "$dir/debug/msvcrtd.def"
    "$DLLTOOL" --input-def "$dir/debug/msvcrtd.def" --dllname msvcrtd.dll --output-lib "$dir/debug/libmsvcrtd.a"
    link_facade "$dir/debug" QtCored4.dll "${exports_args[@]}" "$dir/runtime.o" /INCLUDE:_qv_runtime_imports \
        "$dir/debug/libmsvcrtd.a"
    ;;

*) die "unknown facade '$what'" ;;
esac
