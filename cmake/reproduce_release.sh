#!/usr/bin/env bash
# The release is the same bytes from any clone of its commit: builds `make dist` twice
# from this tree's HEAD, in two fresh clones in folders of different depth, each with a
# Qt 4.8.7 cache of its own (XDG_CACHE_HOME, so Qt is built twice too), and compares
# the two zips byte for byte; when this tree is clean, ZIP (its own `make dist`, just
# made) joins the comparison. On a difference it names each file that
# differs, and the bytes. The clones and their caches go when it ends.
#   reproduce_release.sh [ZIP]
# QT4_SOURCE: as for cmake/qt4.sh (default: the subset beside this clone).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
own_zip=${1:-}
die() { echo "reproduce_release.sh: $*" >&2; exit 1; }
say() { echo "reproduce_release.sh: $*"; }

source=${QT4_SOURCE:-$root/../shared/qt4/qt-4.8.7-core-subset.tar.xz}
[ -e "$source" ] || die "no Qt 4.8.7 source at $source: pass QT4_SOURCE"
source=$(realpath "$source")
commit=$(git -C "$root" rev-parse HEAD)

# Everything goes inside one folder of its own, the builds' temporary files too; its
# working folder has "release" in its name and a side "debug" in its path, so that a
# build that turns a path's words into others (as Qt 4's qmake does) writes beside it,
# where the end of the run finds it.
outer=$(mktemp -d "${TMPDIR:-/tmp}/reproduce.XXXXXX")
scratch=$outer/release
mkdir -p "$scratch/tmp"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
    rm -rf "$outer"
}
trap cleanup EXIT

# Two folders that differ in name and depth (no spaces: Qt 4's configure takes none);
# each build gets half the machine.
sides=(a b/debug/deeper)
jobs=$(( $(nproc 2>/dev/null || echo 2) / 2 ))
[ "$jobs" -ge 1 ] || jobs=1
for side in "${sides[@]}"; do
    tree="$scratch/$side/quorvane"
    mkdir -p "$scratch/$side/cache"
    git clone -q --no-hardlinks "$root" "$tree"
    git -C "$tree" checkout -q --detach "$commit"
done
say "building $commit twice: $scratch/${sides[0]} and $scratch/${sides[1]} ($jobs jobs each)"
for side in "${sides[@]}"; do
    # A process group of its own, so that an interrupted run stops the whole build.
    set -m
    (cd "$scratch/$side/quorvane" &&
        TMPDIR="$scratch/tmp" XDG_CACHE_HOME="$scratch/$side/cache" QT4_SOURCE="$source" make dist JOBS=$jobs) \
        > "$scratch/$side.log" 2>&1 < /dev/null &
    pids+=($!)
    set +m
done
failed=0
for i in "${!sides[@]}"; do
    if ! wait "${pids[$i]}"; then
        echo "reproduce_release.sh: make dist in ${sides[$i]} failed; its last lines:" >&2
        tail -n 30 "$scratch/${sides[$i]}.log" >&2
        failed=1
    fi
done
pids=()
[ $failed -eq 0 ] || exit 1
# Nothing beside the run's own folder.
strays=$(find "$outer" -mindepth 1 -maxdepth 1 ! -name release)
[ -z "$strays" ] || die "the builds wrote outside their folder: $strays"

zips=()
for side in "${sides[@]}"; do
    found=("$scratch/$side/quorvane/dist/"*.zip)
    [ -f "${found[0]}" ] || die "make dist in $side left no zip"
    zips+=("${found[0]}")
done
if [ -n "$own_zip" ] && [ -f "$own_zip" ] && [ -z "$(git -C "$root" status --porcelain)" ]; then
    zips+=("$(realpath "$own_zip")")
fi

# Every file of each zip against the first's, by name: which differ, and where.
differ=0
unzip -q "${zips[0]}" -d "$scratch/unpacked0"
for i in "${!zips[@]}"; do
    [ "$i" -gt 0 ] || continue
    zip=${zips[$i]} first=$scratch/unpacked0 other=$scratch/unpacked$i
    cmp -s "${zips[0]}" "$zip" && continue
    differ=1
    echo "reproduce_release.sh: $zip differs from ${zips[0]}"
    unzip -q "$zip" -d "$other"
    diff <(cd "$first" && find . -type f | LC_ALL=C sort) <(cd "$other" && find . -type f | LC_ALL=C sort) || true
    while read -r f; do
        [ -f "$other/$f" ] && ! cmp -s "$first/$f" "$other/$f" || continue
        echo "  $f: $(cmp -l "$first/$f" "$other/$f" | wc -l) bytes differ, the first at $(cmp "$first/$f" "$other/$f" | sed 's/.*byte \([0-9]*\).*/\1/')"
    done < <(cd "$first" && find . -type f | LC_ALL=C sort)
    echo "  zip entries (name, time, size, attributes):"
    diff <(zipinfo -l "${zips[0]}" | tail -n +3) <(zipinfo -l "$zip" | tail -n +3) | sed 's/^/    /' || true
done
[ $differ -eq 0 ] || exit 1
say "the ${#zips[@]} builds of $commit are the same bytes: $(sha256sum < "${zips[0]}" | cut -d' ' -f1)  $(basename "${zips[0]}")"
