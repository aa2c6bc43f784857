#!/usr/bin/env bash
# The demo's transcript as a user pastes it: every "$ " line the demo prints runs as
# printed, from the folder the demo ran in. The host is started from the demo's own
# first line; the masters' lines then run against it, the port (that host's own
# pseudo-terminal) the one word changed. A master's line may end without a reply (exit
# status 1: this host's gate stays open where the demo closed it, and an unknown keyword
# gets none), never with a command not found (127) or a refused command line (2). The
# library the host names is given as the reader has it, relative to that folder.
#   demo_test.sh BUILD_DIR      (from the source folder)
set -uo pipefail
build=$1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

transcript=$(bash tools/demo/demo.sh "$build" 2>&1) || { echo "$transcript"; fail "the demo failed"; }
mapfile -t commands < <(sed -n 's/^\$ //p' <<<"$transcript")
demo_port=$(sed -n 's/^host: listening on //p' <<<"$transcript")
[ ${#commands[@]} -ge 10 ] && [ -n "$demo_port" ] || { echo "$transcript"; fail "no command lines in the transcript"; }
[[ ${commands[0]} == *quorvane-host* ]] || fail "the first line is not the host's: ${commands[0]}"
# The library it names is the reader's, relative to the folder the demo ran in.
library=$(sed -n 's/^host: library //p' <<<"$transcript")
[[ -n $library && $library != /* && -f $library ]] ||
    fail "the host's library line names no file relative to $PWD: '$library'"

coproc HOST { eval "exec ${commands[0]}" 2>&1; }
host_pid=$HOST_PID
trap 'kill -TERM "$host_pid" 2>/dev/null; wait "$host_pid" 2>/dev/null' EXIT
port=
while IFS= read -r -t 10 line <&"${HOST[0]}"; do
    [[ $line == "listening on "* ]] && { port=${line#listening on }; break; }
done
[ -n "$port" ] || fail "the host from '${commands[0]}' did not start: $line"

for command in "${commands[@]:1}"; do
    [[ $command == *"$demo_port"* ]] || fail "a master's line without the demo's port: $command"
    pasted=${command//"$demo_port"/"$port"}
    err=$(bash -c "$pasted" 2>&1 >/dev/null)
    status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 1 ] || fail "'$command' as pasted: exit status $status: $err"
done
echo "PASS: ${#commands[@]} lines ran as printed"
