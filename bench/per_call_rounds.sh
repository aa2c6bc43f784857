#!/usr/bin/env bash
# The per-call table of the i386 Qt 4 build and of the Windows DLL under Wine, the two
# programs run in turn (Linux, Wine, Linux, Wine, ...), each table printed as it comes,
# then both side by side with Wine/Linux per path. `make bench-qt4-wine` runs it.
#   per_call_rounds.sh ROUNDS LINUX_PROGRAM WINE_PREFIX WINDOWS_PROGRAM [ARGS...]
# ARGS go to both programs (--repetitions R, --batch-ms MS, --path KEY). Exit status 1
# when a run fails (the library did not load or answered wrongly), with its output.
set -euo pipefail
[ $# -ge 4 ] || { sed -n '2,7p' "$0" >&2; exit 2; }
rounds=$1 linux=$2 prefix=$3 windows=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-per-call.XXXXXX")
trap 'rm -rf "$out"' EXIT

for ((round = 1; round <= rounds; ++round)); do
    for side in linux wine; do
        echo "== round $round of $rounds, $side; load average $(cut -d' ' -f1-3 /proc/loadavg)"
        if [ $side = linux ]; then
            run=("$linux" "$@")
        else
            run=("$here/../tests/wine_run.sh" "$prefix" "$windows" "$@")
        fi
        if ! "${run[@]}" > "$out/$side.$round" 2>&1; then
            cat "$out/$side.$round"
            echo "per_call_rounds: ${run[*]} failed" >&2
            exit 1
        fi
        cat "$out/$side.$round"
    done
done
echo "== after the runs: load average $(cut -d' ' -f1-3 /proc/loadavg)"

# Rows are the lines between a table's rule and the blank line after it: the path's
# key first, the median and the min per call last.
awk -v rounds="$rounds" '
    function median(list, n,    i, j, t, a) {
        for (i = 1; i <= n; ++i) a[i] = list[i]
        for (i = 2; i <= n; ++i)
            for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    function ns(x) { return sprintf(x < 100 ? "%.2f" : "%.1f", x) }
    FNR == 1 { n = split(FILENAME, part, "/"); split(part[n], name, "."); side = name[1]; round = name[2]; rows = 0 }
    /^-+  -+/ { rows = 1; next }
    rows && NF == 0 { rows = 0; next }
    rows {
        key = $1
        if (!(key in seen)) { seen[key] = 1; order[++keys] = key }
        med[side, key, round] = $(NF - 1); lo[side, key, round] = $NF
    }
    END {
        printf "\nSide by side: %d rounds of each, run in turn. ns per call: the median of the rounds'"'"' medians\n", rounds
        printf "and the smallest min; Wine/Linux of those, and the range of the rounds'"'"' own ratios (round i'"'"'s\n"
        printf "Wine median over round i'"'"'s Linux median).\n\n"
        fmt = "%-16s  %12s  %11s  %10s  %14s  %9s  %9s  %10s\n"
        printf fmt, "path", "Linux median", "Wine median", "Wine/Linux", "rounds'"'"' ratios", "Linux min", "Wine min", "Wine/Linux"
        printf fmt, "----------------", "------------", "-----------", "----------", "--------------", "---------", "---------", "----------"
        for (k = 1; k <= keys; ++k) {
            key = order[k]
            lmin = wmin = ""; rlo = rhi = ""
            for (r = 1; r <= rounds; ++r) {
                lm[r] = med["linux", key, r]; wm[r] = med["wine", key, r]
                if (lmin == "" || lo["linux", key, r] + 0 < lmin) lmin = lo["linux", key, r] + 0
                if (wmin == "" || lo["wine", key, r] + 0 < wmin) wmin = lo["wine", key, r] + 0
                ratio = wm[r] / lm[r]
                if (rlo == "" || ratio < rlo) rlo = ratio
                if (rhi == "" || ratio > rhi) rhi = ratio
            }
            l = median(lm, rounds); w = median(wm, rounds)
            printf fmt, key, ns(l), ns(w), sprintf("%.2f", w / l), sprintf("%.2f to %.2f", rlo, rhi),
                ns(lmin), ns(wmin), sprintf("%.2f", wmin / lmin)
        }
    }' "$out"/linux.* "$out"/wine.*
