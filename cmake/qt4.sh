#!/usr/bin/env bash
# Builds the host's Qt 4.8.7 (QtCore, with the qmake, moc and rcc that CMake's FindQt4
# needs) from source and prints its install prefix, the only thing on stdout.
#
#   bash cmake/qt4.sh win32     i686-w64-mingw32, shared, release (QtCore4.dll)
#   bash cmake/qt4.sh linux32   i386 Linux, linux-g++-32, shared, release
#
# QT4_SOURCE: a Qt 4.8.7 source tarball or directory (the QtCore subset beside the
# clone, ../shared/qt4/qt-4.8.7-core-subset.tar.xz, is the default; the official
# qt-everywhere-opensource-src-4.8.7.tar.gz works too). The prefix is a cache outside
# the clone, keyed by the source's checksum and this script's and its patch's:
#   ${XDG_CACHE_HOME:-~/.cache}/quorvane/qt4-KEY/TARGET
# and is reused once complete. Concurrent runs for one target wait for the first.
# Progress goes to stderr, the build's output to TARGET.log beside the prefix.
set -euo pipefail

# Run from make, the caller's job server and flags must not reach Qt's own makes.
unset MAKEFLAGS MFLAGS MAKELEVEL

# The build is the same bytes wherever and whenever it runs: its time is Qt 4.8.7's
# release day (the linker's PE time stamps and the compiler take it), not the commit's,
# since one cached prefix serves many commits; the paths and the date that configure
# writes into QtCore are fixed below.
export SOURCE_DATE_EPOCH=1432598400

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
patch_file=$here/qt4-core.patch

die() { echo "qt4.sh: $*" >&2; exit 1; }
say() { echo "qt4.sh: $*" >&2; }

target=${1:-}
case "$target" in
    win32|linux32) ;;
    *) die "usage: qt4.sh win32|linux32" ;;
esac

source=${QT4_SOURCE:-}
if [ -z "$source" ]; then
    default=$root/../shared/qt4/qt-4.8.7-core-subset.tar.xz
    [ -e "$default" ] && source=$(cd "$(dirname "$default")" && pwd)/$(basename "$default")
fi
if [ -z "$source" ] || [ ! -e "$source" ]; then
    die "no Qt 4.8.7 source${source:+ at $source}: pass QT4_SOURCE=/path/to/qt-everywhere-opensource-src-4.8.7.tar.gz (or a source directory)"
fi

# The source's checksum: the file itself, or every file of a directory by path.
source_sum() {
    if [ -d "$source" ]; then
        (cd "$source" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum) | sha256sum
    else
        sha256sum < "$source"
    fi | cut -d' ' -f1
}

key=$( { source_sum; sha256sum < "${BASH_SOURCE[0]}"; sha256sum < "$patch_file"; } | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/qt4-$key
prefix=$cache/$target
marker=$prefix/.complete

if [ -f "$marker" ]; then echo "$prefix"; exit 0; fi

mkdir -p "$cache"
exec 9>"$cache/$target.lock"
if ! flock -n 9; then
    say "another run is building $prefix; waiting for it"
    flock 9
fi
if [ -f "$marker" ]; then echo "$prefix"; exit 0; fi

log=$cache/$target.log
work=$cache/work-$target
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
rm -rf "$prefix" "$work"
mkdir -p "$work/src" "$work/build"
: > "$log"
started=$(date +%s)
say "building Qt 4.8.7 for $target into $prefix (log: $log)"

# Everything below writes to the log; on failure its tail goes to stderr.
on_error() {
    echo "qt4.sh: $target build failed; last lines of $log:" >&2
    tail -n 40 "$log" >&2
}
trap on_error ERR

step() { say "$*"; echo "=== $*" >> "$log"; }

step "extracting $source"
if [ -d "$source" ]; then
    cp -R "$source/." "$work/src/"
else
    # The top folder's name differs between the subset and the official tarball.
    tar -xf "$source" -C "$work/src" --strip-components=1 >> "$log" 2>&1
fi
chmod -R u+w "$work/src"
[ -x "$work/src/configure" ] && [ -d "$work/src/src/corelib" ] ||
    die "$source does not look like a Qt 4.8.7 source (no configure, no src/corelib)"

step "applying $(basename "$patch_file")"
(cd "$work/src" && patch -p1 --forward --batch < "$patch_file") >> "$log" 2>&1

# The parts of Qt that are not built, the same for both targets.
common=(-opensource -confirm-license -fast -release -shared -prefix "$prefix"
    -no-qt3support -no-xmlpatterns -no-multimedia -no-audio-backend -no-phonon
    -no-phonon-backend -no-svg -no-webkit -no-script -no-scripttools -no-declarative
    -no-dbus -no-opengl -no-openssl -no-sql-sqlite -no-sql-odbc -no-pch -no-javascript-jit
    -nomake tools -nomake examples -nomake demos -nomake docs -nomake translations)

case "$target" in
    win32)
        spec=win32-g++-4.6
        platform=(-xplatform $spec -device-option CROSS_COMPILE=i686-w64-mingw32- -no-gui)
        build=(make -C src sub-corelib-make_first)
        ;;
    linux32)
        spec=linux-g++-32
        platform=(-platform $spec -qt-zlib -no-gui -no-glib -no-cups -no-nis -no-icu
            -no-fontconfig -no-gtkstyle -no-accessibility -no-openvg)
        build=(make sub-corelib-make_default-ordered)
        ;;
esac
install=(make -C src sub-corelib-install_subtargets sub-moc-install_subtargets
    sub-rcc-install_subtargets)

# No build folder in a binary: __FILE__ (in the wide strings of harfbuzz's asserts, say)
# names a source from the work folder's root.
for flags in QMAKE_CFLAGS QMAKE_CXXFLAGS; do
    echo "$flags += -ffile-prefix-map=$work/=" >> "$work/src/mkspecs/$spec/qmake.conf"
done
# Only the release build is made, but qmake writes the debug build's .prl files too, to
# the output folder with every "release" in its path turned into "debug" (and the
# reverse for the release build): a cache under a folder with either word would be
# written outside. Output folders stay as given.
echo "CONFIG -= debug_and_release_target" >> "$work/src/mkspecs/$spec/qmake.conf"

step "configure (${platform[*]})"
# MAKEFLAGS lets configure build its host qmake in parallel.
(cd "$work/build" && MAKEFLAGS=-j$jobs "$work/src/configure" "${common[@]}" "${platform[@]}" \
    </dev/null) >> "$log" 2>&1

# qconfig.cpp is configure's: the install paths QtCore reports (QLibraryInfo) and the
# day of the build. qmake is built already with the real ones, which it must report to
# CMake; QtCore gets Qt's usual prefix for the platform and the release day instead of
# this cache's folder and today.
case "$target" in
    win32) carried_prefix=C:/Qt/4.8.7 ;;
    linux32) carried_prefix=/usr/local/Trolltech/Qt-4.8.7 ;;
esac
qconfig=$work/build/src/corelib/global/qconfig.cpp
step "fixing the paths and the date in $(basename "$qconfig")"
chmod u+w "$qconfig"
sed -i -e "s|=$prefix|=$carried_prefix|" -e "s|qt_instdate=[0-9-]*|qt_instdate=$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)|" \
    "$qconfig"
! grep -qF "$cache" "$qconfig" || die "$qconfig still names $cache"

step "building QtCore, moc and rcc ($jobs jobs)"
(cd "$work/build" && "${build[@]}" -j"$jobs") >> "$log" 2>&1

step "installing"
(cd "$work/build" && "${install[@]}" && make install_qmake install_mkspecs) >> "$log" 2>&1

if [ "$target" = win32 ]; then
    # QtCore4.dll needs its compiler's runtime DLLs beside it to run (under Wine here).
    for dll in $(i686-w64-mingw32-objdump -p "$prefix/bin/QtCore4.dll" |
                 sed -n 's/^[[:space:]]*DLL Name: \(lib.*\.dll\)$/\1/p'); do
        found=$(i686-w64-mingw32-g++ -print-file-name="$dll")
        [ -f "$found" ] || die "runtime $dll of QtCore4.dll not found"
        cp "$found" "$prefix/bin/"
    done
fi

# Qt's own foreach must visit every element (the unpatched macro stops after the first
# under this GCC): qmake -query prints one line per install path, a foreach over them.
step "checking foreach"
lines=$("$prefix/bin/qmake" -query | wc -l)
[ "$lines" -ge 8 ] || die "qmake -query printed $lines lines: Q_FOREACH stops early"
cat > "$work/foreach.cpp" <<'EOF'
#include <QtCore/qglobal.h>
#include <vector>
int main()
{
    std::vector<int> four(4, 1);
    int all = 0, upToBreak = 0, pastContinue = 0;
    Q_FOREACH (int v, four) all += v;
    Q_FOREACH (int v, four) { if (upToBreak == 2) break; upToBreak += v; }
    Q_FOREACH (int v, four) { if (v) continue; pastContinue = 1; }
    return (all == 4 && upToBreak == 2 && pastContinue == 0) ? 0 : 1;
}
EOF
m32=; [ "$target" = linux32 ] && m32=-m32
g++ $m32 -isystem "$prefix/include" -o "$work/foreach" "$work/foreach.cpp" >> "$log" 2>&1
"$work/foreach" || die "a foreach over four elements did not visit four (or break/continue misbehave)"

trap - ERR
rm -rf "$work"
printf 'Qt 4.8.7 %s from %s, key %s\n' "$target" "$source" "$key" > "$marker.tmp"
mv "$marker.tmp" "$marker"
say "done in $(( $(date +%s) - started )) s: $prefix"
echo "$prefix"
