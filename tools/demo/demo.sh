#!/usr/bin/env bash
# `make demo`: the stand-in host on a pseudo-terminal of its own and the master through
# every command, with no hardware. The script waits only on the host's output lines
# and on the processes it starts, and stops only the host it started, by its pid.
#   tools/demo/demo.sh [BUILD_DIR]
set -euo pipefail

build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
host_program=$build/host/quorvane-host
master_program=$build/host/quorvane-master
# A master waits this long where the demo shows silence, and far longer for a reply,
# so that a busy machine does not turn a late reply into a failure.
silence_ms=300
reply_ms=5000

for program in "$host_program" "$master_program"; do
    [ -x "$program" ] || { echo "demo: $program is not built (QUORVANE_BUILD_TOOLS=ON)" >&2; exit 1; }
done

# A command line as it can be pasted back into the shell: paths under the current
# directory relative to it, a word the shell would change in single quotes.
shown() {
    local words=() word
    for word in "$@"; do
        word=${word/#$PWD\//}
        if [[ -z $word || $word =~ [^A-Za-z0-9.=_/+:,@%-] ]]; then
            word="'${word//\'/\'\\\'\'}'"
        fi
        words+=("$word")
    done
    echo "\$ ${words[*]}"
}

preset=$here/demo.ini
host_command=("$host_program" --pty --stdin --preset "$preset")
shown "${host_command[@]}"
coproc HOST { exec "${host_command[@]}" 2>&1; }
host_pid=$HOST_PID
exec {from_host}<&"${HOST[0]}" {to_host}>&"${HOST[1]}"
trap 'kill -TERM "$host_pid" 2>/dev/null || true' EXIT

fail() {
    echo "demo: $*" >&2
    exit 1
}

# The host's next line; 10 seconds is a safety net, the line comes at once.
next_host_line() {
    IFS= read -r -t 10 line <&"$from_host" || fail "the host printed nothing in time"
}

# The start lines up to the path; a note (a closed gate) among them is shown too.
while next_host_line; do
    # The library as the reader's tree has it, like the command lines (build/Quorvane.so).
    [[ $line == "library $PWD/"* ]] && line="library ${line#library $PWD/}"
    echo "host: $line"
    [[ $line == "listening on "* ]] && break
    [[ $line == "library "* || $line == "note: "* ]] || fail "the host did not start: $line"
done
port=${line#listening on }

# One master run, its output, the host's line for the exchange; `expect` is the exit
# status it must end with (0 answered, 1 no reply).
ask() {
    local expect=$1
    shift
    local status=0 timeout_ms=$reply_ms
    [ "$expect" -eq 1 ] && timeout_ms=$silence_ms
    local command=("$master_program" --port "$port" --timeout "$timeout_ms" "$@")
    echo
    shown "${command[@]}"
    "${command[@]}" | sed 's/^/  /' || status=${PIPESTATUS[0]}
    next_host_line
    echo "  host: $line"
    [ "$status" -eq "$expect" ] || fail "quorvane-master $* ended with $status, not $expect"
}

# A register change typed into the host's stdin, and its confirmation.
control() {
    echo
    echo "host< $1"
    echo "$1" >&"$to_host"
    next_host_line
    echo "  host: $line"
}

echo
echo "== Reading commands"
for command in RTV1 RTI1 RTS1 RFV1 RPV1 RAM1 ERR1; do
    ask 0 -v "$command"
done

echo
echo "== Control commands"
ask 0 -v STR1
ask 0 -v STP1
ask 0 -v SET1 -25.0
ask 0 -v SET1 12.5

echo
echo "== Silence: an unknown keyword, then the gate closed"
ask 1 -v --raw 'XYZ1\r\n'
control "gate closed"
ask 1 -v RTV1
ask 1 -v STR1
control "gate open"
ask 0 RTV1

echo
echo "== A changed register, then one poll cycle"
control "word rtv1_temperature=-3.5"
echo
poll_command=("$master_program" --port "$port" --timeout "$reply_ms" --poll 1 --cycles 1)
shown "${poll_command[@]}"
"${poll_command[@]}" | sed 's/^/  /' || fail "a poll request went unanswered"
for _ in 1 2 3 4 5 6 7; do
    next_host_line
    echo "  host: $line"
done

echo
echo "== Stopping the host (SIGTERM): the registers the driver wrote"
kill -TERM "$host_pid"
while IFS= read -r -t 10 line <&"$from_host"; do
    echo "host: $line"
done
status=0
wait "$host_pid" || status=$?
trap - EXIT
[ "$status" -eq 0 ] || fail "the host ended with $status"
