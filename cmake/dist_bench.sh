#!/usr/bin/env bash
# Fills the package's bench/ folder: the QtCore4.dll this build was made against, the
# compiler's runtime DLLs it imports (and they in turn), Qt's licence texts from the
# source it was built from, the changes made to that source, and unit.ini.
#   dist_bench.sh BENCH_DIR QT4_PREFIX UNIT_INI
set -euo pipefail
bench=$1 prefix=$2 unit_ini=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
objdump=${WIN32_OBJDUMP:-i686-w64-mingw32-objdump}
die() { echo "dist_bench.sh: $*" >&2; exit 1; }

mkdir -p "$bench"
[ -f "$prefix/bin/QtCore4.dll" ] || die "no QtCore4.dll in $prefix/bin"
cp "$prefix/bin/QtCore4.dll" "$bench/"

# The runtime DLLs: the prefix's copies (cmake/qt4.sh puts them there), else the
# compiler's. Windows' own DLLs are not lib*.dll.
todo=(QtCore4.dll)
while [ ${#todo[@]} -gt 0 ]; do
    dll=${todo[0]} todo=("${todo[@]:1}")
    for need in $("$objdump" -p "$bench/$dll" | sed -n 's/^[[:space:]]*DLL Name: \(lib.*\.dll\)$/\1/p'); do
        [ -f "$bench/$need" ] && continue
        found=$prefix/bin/$need
        [ -f "$found" ] || found=$(i686-w64-mingw32-g++ -print-file-name="$need")
        [ -f "$found" ] || die "$need, which $dll imports, is neither in $prefix/bin nor the compiler's"
        cp "$found" "$bench/"
        # Debian's copies carry their debug information (libstdc++-6.dll: 21 MB of it).
        "${WIN32_STRIP:-i686-w64-mingw32-strip}" --strip-debug "$bench/$need"
        todo+=("$need")
    done
done

# The source is the one the prefix's marker names (QT4_SOURCE when it was built, else
# the subset beside the clone): a tarball whose top folder holds the licence texts, or
# that folder itself.
source=$(sed -n 's/^Qt 4\.8\.7 win32 from \(.*\), key [0-9a-f]*$/\1/p' "$prefix/.complete" 2>/dev/null || true)
[ -e "$source" ] || die "cannot tell the Qt source $prefix was built from (its .complete names '$source')"
licences=(LICENSE.LGPL LGPL_EXCEPTION.txt)
if [ -d "$source" ]; then
    for f in "${licences[@]}"; do cp "$source/$f" "$bench/" || die "no $f in $source"; done
else
    members=$(tar -tf "$source" | grep -E "^[^/]+/($(IFS='|'; echo "${licences[*]//./\\.}"))$" || true)
    [ "$(echo "$members" | grep -c .)" -eq ${#licences[@]} ] || die "no ${licences[*]} at the top of $source"
    tar -xf "$source" -C "$bench" --strip-components=1 $members
fi
cp "$here/qt4-core.patch" "$bench/"

# The demo's register image, as the build made it for the package (Windows line ends).
cp "$unit_ini" "$bench/unit.ini"
