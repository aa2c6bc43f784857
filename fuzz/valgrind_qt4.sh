#!/usr/bin/env bash
# Runs the Qt 4 build's test programs under Memcheck, several at once, each with a log
# of its own in BUILD/memcheck/; fails when any program fails or Memcheck reports an
# error (fuzz/valgrind-qt4.supp names the one expected report).
#   fuzz/valgrind_qt4.sh BUILD JOBS PROGRAM...
set -euo pipefail
build=$1 jobs=$2
shift 2
supp=$(cd "$(dirname "$0")" && pwd)/valgrind-qt4.supp
logs=$build/memcheck
rm -rf "$logs" && mkdir -p "$logs"

# The test heap counter (tests/support/qt4_heap.cpp) replaces malloc in its programs:
# Memcheck is told to leave the programs' own allocators alone and count glibc's.
run_one() {
    local program=$1 log=$logs/$(basename "$1").log start=$SECONDS status=0
    valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
        --show-leak-kinds=definite --track-origins=yes --suppressions="$supp" \
        --soname-synonyms=somalloc=nouserintercepts "$program" > "$log" 2>&1 || status=$?
    echo $status > "${log%.log}.status"
    printf '%-28s %s after %d s\n' "$(basename "$program")" \
        "$([ $status -eq 0 ] && echo passed || echo "FAILED ($status)")" $((SECONDS - start))
    return $status
}
export -f run_one
export supp logs

status=0
printf '%s\n' "$@" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {} || status=$?
if [ $status -ne 0 ]; then
    for file in "$logs"/*.status; do
        [ "$(cat "$file")" = 0 ] || { echo "=== ${file%.status}.log"; tail -n 60 "${file%.status}.log"; }
    done
    exit 1
fi
echo "valgrind-qt4: $# programs, no error but those fuzz/valgrind-qt4.supp names ($(grep -ho 'suppressed: [0-9]* from' "$logs"/*.log | awk '{n+=$2} END {print n+0}') reports)"
