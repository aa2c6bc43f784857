#!/usr/bin/env bash
# cmake/deps.sh against stand-ins for apt-get, dpkg, dpkg-query and id, first on PATH:
# no real package is looked at or installed. The stand-in apt-get keeps apt's locks as
# files of the case's own (dpkg's lock waits up to DPkg::Lock::Timeout when given, the
# package lists' lock never waits, as in apt 2.6), logs every call and records what it
# installs where the stand-in dpkg-query finds it.
#   deps_test.sh [DEPS_SH]
set -euo pipefail
deps=$(cd "$(dirname "$0")/.." && pwd)/cmake/deps.sh
[ $# -ge 1 ] && deps=$(realpath "$1")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/deps_test.XXXXXX")
pids=()
cleanup() {
    # A case that failed half way leaves stand-ins waiting at a gate: open them (read-write,
    # so that a gate no one waits at does not block).
    while read -r gate; do
        { echo go >&7; } 7<>"$gate"
    done < <(find "$scratch" -type p)
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }

# Waits (up to 60 s) for a line matching PATTERN in FILE, written by the process PID
# if given: a PID that ends first ends the wait.
wait_for() {
    local file=$1 pattern=$2 pid=${3:-} end=$((SECONDS + 60))
    until grep -q -- "$pattern" "$file" 2>/dev/null; do
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            grep -q -- "$pattern" "$file" 2>/dev/null && return 0
            fail "it ended without a line '$pattern'; its output: $(cat "${file%.*}".{out,err} 2>/dev/null)"
            return 1
        fi
        [ $SECONDS -lt $end ] || { fail "no line '$pattern' in $(basename "$file") within 60 s"; return 1; }
        sleep 0.1
    done
}

make_standins() {
    local bin=$1/bin
    mkdir -p "$bin"
    cat > "$bin/apt-get" <<'EOF'
#!/usr/bin/env bash
state=$STANDIN_STATE timeout=
args=()
while [ $# -gt 0 ]; do
    case $1 in
        -o) case $2 in DPkg::Lock::Timeout=*) timeout=${2#*=} ;; esac; shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done
take() {
    exec 8>"$1"
    flock -n 8 && return
    if [ -n "$2" ]; then
        echo "Waiting for cache lock: Could not get lock $1" >&2
        flock -w "$2" 8 && return
    fi
    echo "E: Could not get lock $1. It is held by process 1" >&2
    exit 100
}
case ${args[0]} in
    update) take "$state/lists.lock" "" ;;
    install) take "$state/lock-frontend" "$timeout" ;;
esac
echo "apt-get ${args[*]}" >> "$state/apt.log"
if [ "${args[0]}" = install ]; then
    if [ -n "${STANDIN_GATE:-}" ]; then
        echo "installing, waiting at the gate" >> "$state/apt.log"
        read -r < "$STANDIN_GATE"
    fi
    for p in "${args[@]:1}"; do
        case $p in
            -*) ;;
            *:*) echo "${p%%:*} ${p#*:}" >> "$state/installed" ;;
            *) echo "$p amd64" >> "$state/installed" ;;
        esac
    done
fi
EOF
    cat > "$bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# dpkg-query -W -f=FORMAT NAME
name=${!#} found=1
while read -r n arch; do
    [ "$n" = "$name" ] && { echo "$arch install ok installed"; found=0; }
done < <(cat "$STANDIN_STATE/installed" 2>/dev/null)
exit $found
EOF
    cat > "$bin/dpkg" <<'EOF'
#!/usr/bin/env bash
case $1 in
    --print-architecture) echo amd64 ;;
    --print-foreign-architectures) echo i386 ;;
    *) echo "dpkg $*" >> "$STANDIN_STATE/apt.log" ;;
esac
EOF
    cat > "$bin/id" <<'EOF'
#!/usr/bin/env bash
echo "${STANDIN_UID:-0}"
EOF
    chmod +x "$bin"/*
}

# A new case: its own state folder, stand-ins, lock and logs.
new_case() {
    case_name=$1
    state=$scratch/$1
    mkdir -p "$state"
    make_standins "$state"
    : > "$state/installed"
    : > "$state/apt.log"
}

# deps.sh GROUP... in the current case; output in $state/NAME.out, .err, status in .status.
run_deps() {
    local name=$1; shift
    local status=0
    env PATH="$state/bin:$PATH" STANDIN_STATE="$state" QUORVANE_DEPS_LOCK="$state/deps.lock" \
        QUORVANE_APT_LOCK_TIMEOUT=120 bash "$deps" "$@" > "$state/$name.out" 2> "$state/$name.err" || status=$?
    echo $status > "$state/$name.status"
}

expect_status() {
    local got; got=$(cat "$state/$1.status")
    [ "$got" = "$2" ] || fail "$1 exited with $got, not $2; its stderr: $(cat "$state/$1.err")"
}

# The installs the stand-in apt-get made, one line each.
expect_installs() {
    local got; got=$(grep '^apt-get install' "$state/apt.log" || true)
    [ "$got" = "$1" ] || fail "installs were '$got', not '$1'"
}

# A lock held by another program until the case writes to its gate.
hold_lock() {
    local lock=$1 gate=$state/hold.gate
    mkfifo "$gate"
    flock "$lock" -c "echo held > '$state/held'; read -r < '$gate'" &
    pids+=($!)
    wait_for "$state/held" held
}

# --- Nothing else running: the missing packages are installed after one update.
new_case alone
echo "socat amd64" > "$state/installed"
run_deps run valgrind tools
expect_status run 0
grep -q '^Installing: valgrind libqt5serialport5-dev$' "$state/run.out" || fail "no 'Installing:' line: $(cat "$state/run.out")"
[ "$(head -n1 "$state/apt.log")" = "apt-get update -q" ] || fail "the first apt call was not the update: $(cat "$state/apt.log")"
expect_installs "apt-get install -y -q --no-install-recommends valgrind libqt5serialport5-dev"

# --- Not root: the command is printed, nothing is run.
new_case not_root
STANDIN_UID=1000 run_deps run valgrind
expect_status run 1
grep -qx '  sudo apt-get update && sudo apt-get install -y --no-install-recommends valgrind' "$state/run.err" ||
    fail "the install command was not printed: $(cat "$state/run.err")"
[ ! -s "$state/apt.log" ] || fail "apt was called: $(cat "$state/apt.log")"

# --- Two runs at once: the second waits for the first, then installs only what the
# first did not (nothing, for the same groups).
for second_groups in "valgrind" "valgrind tools"; do
    new_case "two_runs_${second_groups// /_}"
    mkfifo "$state/gate"
    STANDIN_GATE=$state/gate run_deps first valgrind &
    pids+=($!); first=$!
    wait_for "$state/apt.log" "waiting at the gate" || continue
    run_deps second $second_groups &
    pids+=($!); second=$!
    wait_for "$state/second.err" "waiting for it" $second || continue
    echo go > "$state/gate"
    wait $first; wait $second
    expect_status first 0
    expect_status second 0
    if [ "$second_groups" = valgrind ]; then
        expect_installs "apt-get install -y -q --no-install-recommends valgrind"
        ! grep -q Installing "$state/second.out" || fail "the second run installed: $(cat "$state/second.out")"
    else
        expect_installs "apt-get install -y -q --no-install-recommends valgrind
apt-get install -y -q --no-install-recommends libqt5serialport5-dev socat"
    fi
done

# --- Another apt holds dpkg's lock: the install waits for it instead of failing.
new_case dpkg_locked
hold_lock "$state/lock-frontend"
run_deps run valgrind &
pids+=($!); run=$!
if wait_for "$state/run.err" "Waiting for cache lock" $run; then
    echo go > "$state/hold.gate"
    wait $run
    expect_status run 0
    expect_installs "apt-get install -y -q --no-install-recommends valgrind"
fi

# --- Another apt holds the package lists' lock: the update is tried again.
new_case lists_locked
hold_lock "$state/lists.lock"
run_deps run valgrind &
pids+=($!); run=$!
if wait_for "$state/run.err" "trying again" $run; then
    echo go > "$state/hold.gate"
    wait $run
    expect_status run 0
    grep -q '^apt-get update -q$' "$state/apt.log" || fail "no update once the lock was free: $(cat "$state/apt.log")"
    expect_installs "apt-get install -y -q --no-install-recommends valgrind"
fi

[ $failures -eq 0 ] || { echo "deps_test.sh: $failures failures"; exit 1; }
echo "deps_test.sh: all cases hold"
