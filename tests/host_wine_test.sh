#!/usr/bin/env bash
# The Windows tools under Wine on a COM port, end to end against the Linux ones: a
# socat cable joins the COM port's device (mapped in the prefix by host_wine_prefix.sh)
# to a pseudo-terminal where the Linux master or host sits.
#   host_wine_test.sh CASE COM_NUMBER
# Environment: WINEPREFIX, QUORVANE_WIN_TOOLS (quorvane-host.exe, quorvane-master.exe,
# Quorvane.dll and Qt), QUORVANE_LINUX_TOOLS (quorvane-host, quorvane-master),
# QUORVANE_DEVICES (where the COM ports lead), QUORVANE_SOCAT, QUORVANE_PYTHON (for
# tests/duplex_cable.py), QUORVANE_WEB_PYTHON (the page's browser tests), QUORVANE_WORK.
# Every wait is on a line of output or on a process; the deadlines only keep a broken
# run from hanging.
set -uo pipefail
case_name=$1
com=COM$2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
win_host="$QUORVANE_WIN_TOOLS/quorvane-host.exe"
win_master="$QUORVANE_WIN_TOOLS/quorvane-master.exe"
linux_host="$QUORVANE_LINUX_TOOLS/quorvane-host"
linux_master="$QUORVANE_LINUX_TOOLS/quorvane-master"
win_end="$QUORVANE_DEVICES/com$2"   # what the COM port leads to
work="$QUORVANE_WORK/$case_name-$$"
peer_end="$work/peer"               # the Linux tool's end of the cable
deadline=30

rm -rf "$work" "$win_end"  # a link a killed run left would lead elsewhere
mkdir -p "$work"
started=()
cleanup() {
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work" "$win_end"
}
trap cleanup EXIT
fail() {
    echo "FAIL ($case_name): $*" >&2
    for f in "$work"/*.err; do [ -s "$f" ] && { echo "--- $f:"; cat "$f"; } >&2; done
    exit 1
}

# Wine's server, started here with no pipe of ours, so that the Windows programs' output
# ends when they do (a server a program starts keeps that program's descriptors). When
# another test's server runs already, this one exits at once.
wineserver -p30 </dev/null >/dev/null 2>&1 || true

# --- the cable
socat_pid=
plug() {
    rm -f "$win_end" "$peer_end"
    mkfifo "$work/socat.fifo"
    "$QUORVANE_SOCAT" -d -d "pty,raw,echo=0,link=$win_end" "pty,raw,echo=0,link=$peer_end" 2>"$work/socat.fifo" &
    socat_pid=$!
    started+=("$socat_pid")
    exec {socat_fd}<"$work/socat.fifo"
    rm -f "$work/socat.fifo"
    local line
    while IFS= read -r -t "$deadline" -u "$socat_fd" line; do
        [[ $line == *"starting data transfer loop"* ]] && return 0
    done
    fail "socat did not join the two ends"
}
# A cable of tests/duplex_cable.py instead: socat waits in its write to one end while
# the other end's bytes wait with it, so a host that stops reading would also stop its
# own replies on the way to the master.
plug_duplex() {
    rm -f "$win_end" "$peer_end"
    mkfifo "$work/cable.fifo"
    "$QUORVANE_PYTHON" "${BASH_SOURCE[0]%/*}/duplex_cable.py" "$win_end" "$peer_end" >"$work/cable.fifo" &
    started+=("$!")
    exec {cable_out}<"$work/cable.fifo"
    rm -f "$work/cable.fifo"
    IFS= read -r -t "$deadline" -u "$cable_out" line && [ "$line" = ready ] || fail "the duplex cable did not come up"
}
pull() {
    kill "$socat_pid"
    wait "$socat_pid" 2>/dev/null
    exec {socat_fd}<&-
}

# --- a long-running tool: stdin and stdout on pipes, stderr in a file
tool_pid=
start_tool() {  # start_tool NAME PROGRAM ARGS...
    local name=$1
    shift
    mkfifo "$work/$name.in" "$work/$name.out"
    "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
    tool_pid=$!
    started+=("$tool_pid")
    exec {tool_in}>"$work/$name.in" {tool_out}<"$work/$name.out"
}
next_line() {  # the tool's next line, without the CR a Windows program ends it with
    IFS= read -r -t "$deadline" -u "$tool_out" line || fail "no line from the tool (expected: $1)"
    line=${line%$'\r'}
}
expect_line() {  # expect_line TEXT: the next line, without a time of day in front, is TEXT
    next_line "$1"
    [[ $line =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\ \ (.*)$ ]] && line=${BASH_REMATCH[1]}
    [ "$line" = "$1" ] || fail "expected '$1', got '$line'"
}
tool_status() {
    wait "$tool_pid"
}
# start_host PROGRAM ARGS...: a host as the tool, past its library line; start_host_on
# NAME PROGRAM ARGS... also past "listening on NAME".
start_host() {
    start_tool host "$@"
    next_line "library ..."
}
start_host_on() {
    local name=$1
    shift
    start_host "$@"
    expect_line "listening on $name"
}
# interrupt LINE...: Ctrl-C to the tool, then LINE... (its summary) and exit status 0.
interrupt() {
    kill -INT "$tool_pid"
    local want
    for want in "$@"; do expect_line "$want"; done
    tool_status
    local status=$?
    [ "$status" = 0 ] || fail "Ctrl-C: exit status $status, expected 0"
}

# --- one-shot masters
run() {  # run PROGRAM ARGS...: sets out, err (CR stripped) and status
    "$@" >"$work/run.out" 2>"$work/run.err"
    status=$?
    out=$(tr -d '\r' <"$work/run.out")
    err=$(tr -d '\r' <"$work/run.err")
}
expect_run() {  # expect_run STATUS STDOUT PROGRAM ARGS...
    local want_status=$1 want_out=$2
    shift 2
    run "$@"
    [ "$status" = "$want_status" ] && [ "$out" = "$want_out" ] ||
        fail "$(basename "$1") ${*:2}: status $status, output '$out' (stderr '$err'); expected $want_status, '$want_out'"
}

# A lost line's reason as the Windows tools may give it: Wine ends a hung-up terminal's
# read with ERROR_BROKEN_PIPE or, when the read itself fails first, ERROR_NOT_READY;
# any other code is worded by the tool with its number.
loss_reason='(end of file or hang-up|the port went: [^%]+ \(error [0-9]+\))'

# The register image both hosts serve: every reading command has a value to show.
preset="$work/unit.ini"
cat >"$preset" <<'EOF'
[words]
rtv1_temperature=25.3
rti1_temperature=-0.5
rts1_temperature=123.4   ; the reply drops the hundreds: 23.4
rfv1_flow=0.5
rpv1_pressure=12.3       ; the reply drops the tens: 2.3
set_value=0
[bits]
alarm_1=1
alarm_6=1
alarm_7=1
alarm_8=1
EOF

# Every command: what the master sends, what it prints with -v, and the host's line.
commands=(
    "RTV1"
    "RTI1"
    "RTS1"
    "RFV1"
    "RPV1"
    "RAM1"
    "ERR1"
    "STR1"
    "STP1"
    "SET1 -25.0"
)
declare -A frame=(
    [RTV1]='RTV1\r\n' [RTI1]='RTI1\r\n' [RTS1]='RTS1\r\n' [RFV1]='RFV1\r\n' [RPV1]='RPV1\r\n'
    [RAM1]='RAM1\r\n' [ERR1]='ERR1\r\n' [STR1]='STR1\r\n' [STP1]='STP1\r\n' ["SET1 -25.0"]='SET1 -25.0\r\n'
)
declare -A reply=(
    [RTV1]='+25.3 C$\r\n' [RTI1]='-00.5 C$\r\n' [RTS1]='+23.4 C$\r\n' [RFV1]='00.5 L/min$\r\n'
    [RPV1]='2.3 Bar$\r\n' [RAM1]='AM3808$\r\n' [ERR1]='!\r\n' [STR1]='$\r\n' [STP1]='$\r\n'
    ["SET1 -25.0"]='$\r\n'
)
declare -A answer=(
    [RTV1]='RTV1 temperature 25.3 °C' [RTI1]='RTI1 temperature -0.5 °C' [RTS1]='RTS1 temperature 23.4 °C'
    [RFV1]='RFV1 flow 0.5 L/min' [RPV1]='RPV1 pressure 2.3 Bar'
    [RAM1]='RAM1 alarm code AM3808: code bits for alarm 1, alarm 6, alarm 7, alarm 8'
    [ERR1]='ERR1 status ! (an alarm is set)' [STR1]='STR1 acknowledged' [STP1]='STP1 acknowledged'
    ["SET1 -25.0"]='SET1 -25.0 acknowledged'
)
declare -A writes=(
    [RTV1]='bit 22 RTV1 handled' [RTI1]='bit 23 RTI1 handled' [RTS1]='bit 27 RTS1 handled'
    [RFV1]='bit 24 RFV1 handled (also STR1)' [RPV1]='bit 25 RPV1 handled (also STP1)' [RAM1]='bit 28 RAM1 handled'
    [ERR1]='bit 29 ERR1 handled'
    [STR1]='bit 20 STR1 handled, bit 24 RFV1 handled (also STR1), bit 40 start request'
    [STP1]='bit 21 STP1 handled, bit 25 RPV1 handled (also STP1), bit 41 stop request'
    ["SET1 -25.0"]='bit 26 SET1 handled, word 20 set value = -25.0'
)

# A master (Windows or Linux) on PORT against a host whose output is the current tool:
# every command answered byte for byte, an unknown keyword and a closed gate silent.
# fill_line: on the host's line, RTV1 after RTV1, each answered and none read, until the
# host says the line is full; sets cable (the master's end), exchange and replies.
fill_line() {
    exec {cable}<>"$peer_end"
    exchange='"RTV1\r\n" -> "+25.3 C$\r\n"  bit 22 RTV1 handled'
    replies=0
    local full=no
    while [ $full = no ] && [ $replies -lt 50000 ]; do
        printf 'RTV1\r\n' >&"$cable"
        next_line "an exchange or the line full"
        if [[ $line =~ ^[0-9:.]+\ \ line\ full:\ [0-9]+\ bytes\ of\ the\ reply\ wait\;\ reading\ paused$ ]]; then
            full=yes
            next_line "the exchange that filled the line"
        fi
        [[ $line == *"  $exchange" ]] || fail "expected an exchange, got '$line'"
        replies=$((replies + 1))
    done
    [ $full = yes ] || fail "the line never filled after $replies replies"
}

exchanges() {  # exchanges MASTER PORT
    local master=$1 port=$2 c
    for c in "${commands[@]}"; do
        # shellcheck disable=SC2086
        expect_run 0 "sent \"${frame[$c]}\""$'\n'"received \"${reply[$c]}\""$'\n'"${answer[$c]}" \
            $master --port "$port" --timeout 10000 -v $c
        expect_line "\"${frame[$c]}\" -> \"${reply[$c]}\"  ${writes[$c]}"
    done
    expect_run 1 'XYZ1\r\n no reply within 500 ms' $master --port "$port" --timeout 500 --raw 'XYZ1\r\n'
    expect_line '"XYZ1\r\n" -> no reply (the driver has no command of this keyword and size)'
    echo "gate closed" >&"$tool_in"
    expect_line "set bit 100 responder gate = 0; closed: the driver answers no request until bit 100 is exactly 1"
    expect_run 1 'RTV1 no reply within 500 ms' $master --port "$port" --timeout 500 RTV1
    expect_line '"RTV1\r\n" -> no reply (gate closed: bit 100 = 0, not 1)'
}

summary=(
    "stopped after 12 frames (10 answered, 2 silent), 0 dropped buffers"
    "written: bit 20 STR1 handled (1 time)"
    "written: bit 21 STP1 handled (1 time)"
    "written: bit 22 RTV1 handled (1 time)"
    "written: bit 23 RTI1 handled (1 time)"
    "written: bit 24 RFV1 handled (also STR1) (2 times)"
    "written: bit 25 RPV1 handled (also STP1) (2 times)"
    "written: bit 26 SET1 handled (1 time)"
    "written: bit 27 RTS1 handled (1 time)"
    "written: bit 28 RAM1 handled (1 time)"
    "written: bit 29 ERR1 handled (1 time)"
    "written: bit 40 start request (1 time)"
    "written: bit 41 stop request (1 time)"
    "written: word 20 set value = -25.0 (1 time)"
)

wine_master() { wine "$win_master" "$@"; }

case $case_name in
windows-host-exchanges)
    # The Windows host with the real DLL, the Linux master; Ctrl-C ends it with its summary.
    plug
    start_host wine "$win_host" --port "$com" --preset "$preset" --stdin
    [[ $line == "library "*'\Quorvane.dll' ]] || fail "the host loaded '$line'"
    expect_line "listening on $com"
    exchanges "$linux_master" "$peer_end"
    interrupt "${summary[@]}"
    [ ! -s "$work/host.err" ] || fail "stderr: $(cat "$work/host.err")"
    ;;
windows-host-line-lost)
    # The cable pulled: one line naming the port, exit status 1. The port by its
    # device-namespace name.
    plug
    start_host_on "\\\\.\\$com" wine "$win_host" --port "\\\\.\\$com"
    expect_run 0 "RTV1 temperature 0.0 °C" "$linux_master" --port "$peer_end" --timeout 10000 RTV1
    expect_line '"RTV1\r\n" -> "+00.0 C$\r\n"  bit 22 RTV1 handled'
    pull
    tool_status
    status=$?
    [ "$status" = 1 ] || fail "lost line: exit status $status, expected 1"
    got=$(tr -d '\r' <"$work/host.err")
    [[ $got =~ ^"quorvane-host: lost \\\\.\\$com: "$loss_reason$ ]] || fail "lost line: stderr '$got'"
    ;;
windows-host-reconnect)
    # With --reconnect the host waits for the port to return and serves on.
    plug
    start_host_on "$com" wine "$win_host" --port "$com" --reconnect
    pull
    next_line "the loss"
    [[ $line =~ ^[0-9:.]+"  lost $com: "$loss_reason"; waiting for it to return"$ ]] || fail "the loss: '$line'"
    plug
    expect_line "back on $com"
    expect_run 0 "RTV1 temperature 0.0 °C" "$linux_master" --port "$peer_end" --timeout 10000 RTV1
    expect_line '"RTV1\r\n" -> "+00.0 C$\r\n"  bit 22 RTV1 handled'
    interrupt "stopped after 1 frame (1 answered, 0 silent), 0 dropped buffers"
    ;;
windows-host-line-full)
    # A master that writes request after request and reads nothing: once the line is
    # full the host stops reading and says so; when the master reads at last every reply
    # arrives whole and in order, and the host reads again.
    plug
    start_host_on "$com" wine "$win_host" --port "$com" --word 2=253
    fill_line
    # Read with head, not bash's read, which would put the terminal out of raw mode.
    timeout "$deadline" head -c $((replies * 10)) <&"$cable" >"$work/received" || fail "the replies did not arrive"
    for ((i = 0; i < replies; i++)); do printf '+25.3 C$\r\n'; done >"$work/expected"
    cmp -s "$work/received" "$work/expected" ||
        fail "received $(wc -c <"$work/received") bytes, not $replies whole replies: $(cmp "$work/received" "$work/expected")"
    expect_line "line drained: reading again"
    printf 'RTV1\r\n' >&"$cable"
    expect_line "$exchange"
    interrupt "stopped after $((replies + 1)) frames ($((replies + 1)) answered, 0 silent), 0 dropped buffers"
    ;;
windows-host-refusals)
    # What is refused before anything is served: one line on stderr, exit status 2.
    refusals=(
        "--pty|quorvane-host: --pty is Linux-only: on Windows give --port COMn (a virtual COM port pair stands in for a cable)"
        "--port $com|quorvane-host: cannot open $com (opened as \\\\.\\$com): *"
        "--port $com --baud fast|quorvane-host: bad --baud 'fast': a positive number of bits per second"
        "--port $com --library none.dll|quorvane-host: cannot load none.dll (looked for *\\none.dll): no such file"
        "--port $com --library $work/short.dll|quorvane-host: cannot load *short.dll*: the file is cut short: 40000 bytes, its sections need *"
        # The loader's own text, its insert filled with the file ("%1 is not a valid
        # Win32 application", Wine's "Bad EXE format for %1.").
        "--port $com --library $work/README.txt|quorvane-host: cannot load *README.txt*: *README.txt* (error 193)"
        "--port $com --library $QUORVANE_WIN_TOOLS/QtCore4.dll|quorvane-host: *QtCore4.dll lacks entry points $(echo SetComInfo FlashLocalRegister \
            RegistCallBackFuncIntf DataCom ComCommunication GetRegisterData SetRegisterData ReCreatReadVarList \
            AddListReadVar AddListWriteVar AddListOnceReadVar PLCAddressChangeIntef QueryFinishFlag | sed 's/ /, /g')"
    )
    head -c 40000 "$QUORVANE_WIN_TOOLS/Quorvane.dll" >"$work/short.dll"  # a copy that stopped part of the way
    echo "Quorvane: read me first." >"$work/README.txt"                   # a file that is no DLL at all
    for r in "${refusals[@]}"; do
        args=${r%%|*} want=${r#*|}
        # shellcheck disable=SC2086
        run wine "$win_host" $args
        pattern=${want//\\/\\\\}  # backslashes literal, "*" a wildcard
        # shellcheck disable=SC2053
        [[ $err == $pattern ]] || fail "$args: stderr '$err', expected '$want'"
        [[ $err != *%* ]] || fail "$args: a system message's insert left unfilled: '$err'"
        [ "$status" = 2 ] && [ -z "$out" ] || fail "$args: status $status, output '$out'"
    done
    # (A port another program holds: windows-host-busy-port.)
    ;;
windows-master-exchanges)
    # The Windows master against the Linux host with the same image and checks.
    plug
    start_host_on "$peer_end" "$linux_host" --port "$peer_end" --preset "$preset" --stdin
    exchanges wine_master "$com"
    # The device-namespace name reaches the same port.
    echo "gate open" >&"$tool_in"
    expect_line "set bit 100 responder gate = 1"
    expect_run 0 "RTV1 temperature 25.3 °C" wine_master --port "\\\\.\\$com" --timeout 10000 RTV1
    expect_line '"RTV1\r\n" -> "+25.3 C$\r\n"  bit 22 RTV1 handled'
    ;;
windows-master-line-lost)
    # A polling Windows master whose cable is pulled: one line naming the port, exit 4.
    plug
    start_host_on "$peer_end" "$linux_host" --port "$peer_end" --reconnect
    wine "$win_master" --port "$com" --poll 0 --timeout 10000 >"$work/master.out" 2>"$work/master.err" &
    master_pid=$!
    started+=("$master_pid")
    expect_line '"RTV1\r\n" -> "+00.0 C$\r\n"  bit 22 RTV1 handled'
    pull
    wait "$master_pid"
    status=$?
    got=$(tr -d '\r' <"$work/master.err")
    [ "$status" = 4 ] && [[ $got =~ ^"quorvane-master: lost $com: "$loss_reason$ ]] ||
        fail "lost line under a polling master: status $status, stderr '$got'"
    ;;
windows-master-repeat)
    # Request after request from the Windows master, each written from its loop while
    # the line's thread waits in its read, which the write must wake: every one answered.
    plug
    start_tool host "$linux_host" --port "$peer_end" --word 2=253 --quiet
    next_line "library ..."
    expect_line "listening on $peer_end"
    run wine_master --port "$com" --timeout 10000 --repeat 300 RTV1
    [ "$status" = 0 ] && [[ $out =~ ^"RTV1 x 300: 300 answered; "[0-9.]+" replies/s; round trip median " ]] ||
        fail "--repeat 300: status $status, output '$out', stderr '$err'"
    ;;
windows-host-paused-line)
    # While reading is paused the host takes at most a few kilobytes more off the port:
    # a master that writes on is held up by the port's buffers, not taken into the
    # host's memory. Then every reply that waited arrives whole and in order, and the
    # host takes the rest.
    plug_duplex
    start_host_on "$com" wine "$win_host" --port "$com" --word 2=253
    fill_line
    # From here on the host's lines (a dropped buffer per read of the filler) go to a file.
    cat <&"$tool_out" >"$work/rest.out" &
    cat_pid=$!
    started+=("$cat_pid")
    rss() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$tool_pid/status"; }
    rss_before=$(rss)
    # The master writes on: 16 MiB without a frame end, 512 bytes a write.
    filler=$((16 * 1024 * 1024))
    dd if=/dev/zero bs=512 count=$((filler / 512)) 2>/dev/null | tr '\0' x >"$work/filler"
    dd if="$work/filler" bs=512 2>/dev/null >&"$cable" &
    writer_pid=$!
    started+=("$writer_pid")
    # What the writer gets onto the line while the host is paused: the port's buffers
    # fill and then every write waits, however long we look. A host that went on reading
    # takes it all (Wine moves megabytes a second): after a few seconds the writer is
    # through or well on its way, and the host holds what it took.
    timeout 5 tail -s 0.1 --pid="$writer_pid" -f /dev/null
    written=$(sed -n 's/^wchar: //p' "/proc/$writer_pid/io" 2>/dev/null || echo "$filler")
    rss_after=$(rss)
    kill -0 "$writer_pid" 2>/dev/null || fail "the host took all $filler bytes while its reading was paused"
    [ "$written" -lt $((1024 * 1024)) ] ||
        fail "the host took $written bytes while its reading was paused (the port holds some kilobytes)"
    [ $((rss_after - rss_before)) -lt 8192 ] ||
        fail "the host grew by $((rss_after - rss_before)) kB while its reading was paused"
    timeout "$deadline" head -c $((replies * 10)) <&"$cable" >"$work/received" || fail "the replies did not arrive"
    for ((i = 0; i < replies; i++)); do printf '+25.3 C$\r\n'; done >"$work/expected"
    cmp -s "$work/received" "$work/expected" ||
        fail "received $(wc -c <"$work/received") bytes, not $replies whole replies: $(cmp "$work/received" "$work/expected")"
    # Reading again, the host takes what waited: the writer gets through.
    timeout $((deadline * 2)) tail -s 0.1 --pid="$writer_pid" -f /dev/null || fail "the host did not take the rest after the line drained"
    kill -INT "$tool_pid"
    tool_status
    status=$?
    wait "$cat_pid"
    tr -d '\r' <"$work/rest.out" >"$work/rest.txt"
    [ "$status" = 0 ] || fail "Ctrl-C after the filler: exit status $status, expected 0"
    grep -q '^[0-9:.]*  line drained: reading again$' "$work/rest.txt" || fail "no 'line drained' line"
    grep -q "^stopped after $replies frames ($replies answered, 0 silent), [1-9][0-9]* dropped buffers\{0,1\}$" "$work/rest.txt" ||
        fail "summary after $replies replies: $(grep '^stopped' "$work/rest.txt")"
    ;;
windows-host-headless | windows-master-headless)
    # No display and Wine's graphics driver as it comes (this test's prefix): Qt's event
    # loop cannot make its hidden window. Each tool says so, and how to fix it, in one
    # line with exit status 2, rather than open the port and hang; --version needs no
    # loop.
    unset DISPLAY WAYLAND_DISPLAY
    plug  # a port that opens: a tool that went on would serve it
    tool=quorvane-host args=(--port "$com")
    if [ "$case_name" = windows-master-headless ]; then
        tool=quorvane-master args=(--port "$com" --timeout 1000 RTV1)
    fi
    run wine "$QUORVANE_WIN_TOOLS/$tool.exe" --version
    [ "$status" = 0 ] && [[ $out == "$tool "* ]] || fail "--version: status $status, output '$out' (stderr '$err')"
    run timeout "$deadline" wine "$QUORVANE_WIN_TOOLS/$tool.exe" "${args[@]}"
    [ "$status" = 2 ] && [ -z "$out" ] &&
        [[ $err =~ ^"$tool: Qt's event loop cannot run: Wine cannot make its hidden window without a display"( \(error [0-9]+\))?"; select Wine's null graphics driver once with wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f"$ ]] ||
        fail "${args[*]}: status $status, output '$out', stderr '$err'"
    ;;
windows-host-lone-cr | windows-host-note-again | windows-host-split-requests)
    # Bytes written straight to the Windows host's line, as terminal programs send them:
    # a CR alone gets the note after a moment's quiet and stays for its LF; what can
    # never become a frame is dropped with one line; requests in pieces are answered.
    cr_note="a CR without LF: requests end in CR LF (picocom --omap crcrlf; pyserial's miniterm sends CR LF by default; in minicom, screen or cu press Ctrl-J after Enter; see \"Terminals\" in MANUAL.txt beside the program)"
    lf_note="an LF without CR: requests end in CR LF (picocom --omap crcrlf, not crlf; miniterm --eol CRLF, its default; printf 'RTV1\\r\\n' rather than echo; see \"Terminals\" in MANUAL.txt beside the program)"
    waits=' waits: a CR without LF (requests end in CR LF; Ctrl-J sends the LF)'
    lone_lf() { echo "\"$1\" dropped: an LF without a CR before it (requests end in CR LF)"; }
    erased() { echo "\"$1\" dropped: the terminal sent Backspace (0x$2) as a byte: a request cannot be edited; type it again"; }
    rtv1='"RTV1\r\n" -> "+25.3 C$\r\n"  bit 22 RTV1 handled'
    lone_cr() { echo "\"$1\" dropped: a CR not followed by LF (requests end in CR LF)"; }
    no_frame() { echo "\"$1\" dropped: it ends in CR LF, but the driver took no frame"; }
    keys() { printf '%b' "$1" >&"$cable"; }
    notes=0
    # The next line is TEXT, after the note where the quiet may have come first: once a
    # run, since a second note waits a minute; after it, the quiet's short line.
    expect_past_note() {
        next_line "$1"
        [[ $line =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\ \ (.*)$ ]] && line=${BASH_REMATCH[1]}
        if [ "$line" = "$cr_note" ] && [ $notes = 0 ]; then
            notes=1
            expect_past_note "$1"
        elif [[ $line == *"$waits" ]] && [ $notes = 1 ]; then
            expect_past_note "$1"
        else
            [ "$line" = "$1" ] || fail "expected '$1', got '$line'"
        fi
    }
    # A control line whose confirmation shows the host has had its turn to read; with
    # expect_past_note when a CR was left last.
    confirm() {
        echo "word 10=1" >&"$tool_in"
        "${1:-expect_line}" "set word 10 (unmapped) = 1"
    }
    plug
    exec {cable}<>"$peer_end"
    every=60
    [ "$case_name" = windows-host-note-again ] && every=1
    start_host_on "$com" wine "$win_host" --port "$com" --word 2=253 --stdin --cr-note-every $every
    case $case_name in
    windows-host-lone-cr)
        keys 'RTV1\r'
        expect_line "$cr_note"  # with no further byte
        keys 'RTV1\r\n'
        expect_line "$(lone_cr 'RTV1\r')"
        expect_line "$rtv1"
        keys '\r\n'
        expect_line "$(no_frame '\r\n')"
        keys 'RTV1\r\n'
        expect_line "$rtv1"
        keys 'I1\r\n'  # a tail a stall may leave
        expect_line "$(no_frame 'I1\r\n')"
        keys 'RTV1\r\n'
        expect_line "$rtv1"
        keys 'RTV1\rRTV1\r\n'  # a second offender within the minute: no note
        expect_line "$(lone_cr 'RTV1\r')"
        expect_line "$rtv1"
        keys 'RTV1\r'  # the quiet, the note said: its short line
        expect_line "\"RTV1\\r\"$waits"
        keys '\n'
        expect_line "$rtv1"
        keys 'RTV1\nRTV1\n'  # Enter as LF alone
        expect_line "$lf_note"
        # Dropped at the LF of each read: one line, or two where the line's thread read
        # the bytes in two pieces (a one-byte read, then the rest, on a busy machine).
        dropped=7
        next_line "$(lone_lf 'RTV1\nRTV1\n')"
        [[ $line =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\ \ (.*)$ ]] && line=${BASH_REMATCH[1]}
        if [ "$line" = "$(lone_lf 'RTV1\n')" ]; then
            expect_line "$(lone_lf 'RTV1\n')"
            dropped=8
        else
            [ "$line" = "$(lone_lf 'RTV1\nRTV1\n')" ] || fail "expected '$(lone_lf 'RTV1\nRTV1\n')', got '$line'"
        fi
        keys 'RTX\x7fV1\r\n'  # Backspace as DEL, and the rest of the request
        expect_line "$(erased 'RTX\x7f' 7f)"
        expect_line "$(no_frame 'V1\r\n')"
        keys 'RTV1\r\n'
        expect_line "$rtv1"
        summary="stopped after 6 frames (6 answered, 0 silent), $dropped dropped buffers"
        ;;
    windows-host-note-again)
        keys 'RTV1\r'
        expect_line "$cr_note"
        keys '\n'  # Ctrl-J after the pause
        expect_line "$rtv1"
        sleep 1  # not a wait for the host: the note's interval has to pass
        keys 'RTV1\rRTV1\r\n'
        expect_line "$cr_note"
        expect_line "$(lone_cr 'RTV1\r')"
        expect_line "$rtv1"
        summary="stopped after 2 frames (2 answered, 0 silent), 1 dropped buffer"
        ;;
    windows-host-split-requests)
        keys 'RTV1\r'
        confirm expect_past_note
        keys '\n'
        expect_past_note "$rtv1"
        keys 'RT'
        confirm
        keys 'V1\r\n'
        expect_line "$rtv1"
        for key in R T V 1 '\r' '\n'; do
            keys "$key"
            sleep 0.5  # typed a byte at a time
        done
        expect_past_note "$rtv1"
        summary="stopped after 3 frames (3 answered, 0 silent), 0 dropped buffers"
        ;;
    esac
    interrupt "$summary"
    ;;
windows-host-busy-port)
    # A COM port one host serves is refused to a second host and to a master, as the
    # Linux tools refuse a busy port: one line, exit status 2; the first serves on.
    plug
    start_host_on "$com" wine "$win_host" --port "$com"
    for tool in "$win_host" "$win_master"; do
        args=(--port "$com")
        [ "$tool" = "$win_master" ] && args+=(--timeout 1000 RTV1)
        run timeout "$deadline" wine "$tool" "${args[@]}"
        name=$(basename "$tool" .exe)
        [[ $err == "$name: cannot open $com (opened as \\\\.\\$com): busy or not permitted ("*")" ]] &&
            [ "$status" = 2 ] && [ -z "$out" ] || fail "$name on a busy $com: status $status, output '$out', stderr '$err'"
    done
    expect_run 0 "RTV1 temperature 0.0 °C" "$linux_master" --port "$peer_end" --timeout 10000 RTV1
    expect_line '"RTV1\r\n" -> "+00.0 C$\r\n"  bit 22 RTV1 handled'
    ;;
windows-list-ports)
    # The ports the registry's serial map names (the prefix maps this case's port among
    # the others), the same from both tools, COM2 before COM10; a port the machine does
    # not have is refused with that list, under either of its names.
    run timeout "$deadline" wine "$win_host" --list-ports
    [ "$status" = 0 ] && [ -z "$err" ] || fail "--list-ports: status $status, stderr '$err'"
    listed=$out
    [[ $'\n'$listed$'\n' == *$'\n'"$com  (\\Device\\"*")"$'\n'* ]] || fail "--list-ports does not list $com: '$listed'"
    expect_run 0 "$listed" timeout "$deadline" wine "$win_master" --list-ports
    numbers=$(sed -n 's/^COM\([0-9]*\) .*/\1/p' <<<"$listed")
    [ "$numbers" = "$(sort -n <<<"$numbers")" ] || fail "not in reading order: '$listed'"
    missing=7
    while grep -q "^COM$missing " <<<"$listed"; do missing=$((missing + 1)); done
    has=$(sed 's/  (/ (/' <<<"$listed" | paste -sd '|' | sed 's/|/, /g')
    for name in "COM$missing" "\\\\.\\COM$missing"; do
        for tool in "$win_host" "$win_master"; do
            args=(--port "$name")
            [ "$tool" = "$win_master" ] && args+=(RTV1)
            run timeout "$deadline" wine "$tool" "${args[@]}"
            want="$(basename "$tool" .exe): no such port $name (this machine has $has)"
            [ "$status" = 2 ] && [ -z "$out" ] && [ "$err" = "$want" ] ||
                fail "--port $name: status $status, output '$out', stderr '$err'; expected '$want'"
        done
    done
    ;;
windows-help)
    # Each Windows program's help names COM ports and the console's ways to stop, and
    # no option or word of Linux.
    for tool in "$win_host" "$win_master"; do
        run wine "$tool" --help
        name=$(basename "$tool" .exe)
        [ "$status" = 0 ] && [ -z "$err" ] || fail "$name --help: status $status, stderr '$err'"
        [[ $out == *"--port COMn"* && $out == *"e.g. COM3, or \\\\.\\COM10"* ]] || fail "$name --help names no COM port: $out"
        for word in /dev --pty SIGINT SIGTERM SIGHUP SIGPIPE pseudo-terminal; do
            [[ $out != *"$word"* ]] || fail "$name --help says '$word': $out"
        done
    done
    run wine "$win_host" --help
    [[ $out == *"  0  stopped by Ctrl-C, Ctrl-Break or closing the console window"$'\n'* ]] ||
        fail "the host's help does not say how it stops: $out"
    ;;
windows-host-missing-library)
    # A host with no Quorvane.dll beside it, nor where it was built, names both places
    # in Windows' own form.
    mkdir -p "$work/bin"
    cp "$win_host" "$QUORVANE_WIN_TOOLS"/*.dll "$work/bin/"
    rm "$work/bin/Quorvane.dll"
    run timeout "$deadline" wine "$work/bin/quorvane-host.exe" --port "$com"
    beside=$(winepath -w "$work/bin/Quorvane.dll" 2>/dev/null) built=$(winepath -w "$work/Quorvane.dll" 2>/dev/null)
    want="quorvane-host: cannot load Quorvane.dll: no such file beside the program or where it was built (looked for $beside and $built)"
    [ "$status" = 2 ] && [ -z "$out" ] && [ "$err" = "$want" ] || fail "status $status, output '$out', stderr '$err'; expected '$want'"
    [[ $err != */* ]] || fail "a path with a forward slash: '$err'"
    ;;
windows-host-reads-at-once)
    # Bytes are taken as they arrive, not once the line has been quiet a while: 500
    # bytes without a frame end, one at a time, never more than a fraction of a
    # millisecond apart. A host that reads as they come drops its first buffer just past
    # 64 bytes; one whose reads wait for a quiet line gets them all in one read.
    plug
    start_host_on "$com" wine "$win_host" --port "$com"
    "$QUORVANE_PYTHON" - "$peer_end" <<'PY' || fail "the trickle did not go out"
import os, sys, termios, time, tty
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
for _ in range(500):
    os.write(fd, b"x")
    end = time.perf_counter() + 0.0001  # a tenth of a millisecond, spun: no sleep overshoots
    while time.perf_counter() < end:
        pass
termios.tcdrain(fd)
PY
    next_line "the first dropped buffer"
    [[ $line =~ "dropped: "([0-9]+)" bytes without a frame end"$ ]] || fail "expected a dropped buffer, got '$line'"
    first=${BASH_REMATCH[1]}
    echo "first dropped buffer: $first bytes" >&2
    [ "$first" -lt 500 ] || fail "the host read the $first bytes in one go: its read waited for the line to go quiet"
    ;;
windows-host-simulate)
    # The Windows host simulating the unit, the Linux master: start, a set value read
    # back, the temperature past 49.0 when the lag says (in the unit's own time, which
    # each exchange line carries), flow while running and none after the stop; show.
    plug
    printf '[words]\nrts1_temperature=20.0\n[unit]\nnoise=0.2\n' >"$work/sim.ini"
    start_host wine "$win_host" --port "$com" --preset "$work/sim.ini" --simulate --speed 100 --seed 7 --stdin
    expect_line "unit simulated: seed 7, speed 100, stopped at 20.0 °C"
    expect_line "listening on $com"
    unit_line() {  # unit_line GLOB: the next exchange line ends in GLOB; sets unit_time
        next_line "an exchange ending in '$1'"
        [[ $line =~ \ \ unit\ at\ ([0-9]+\.[0-9])\ s,\ (running|stopped)(: .*)?$ ]] || fail "no unit in '$line'"
        unit_time=${BASH_REMATCH[1]}
        local pattern=${1//\\/\\\\}  # backslashes literal, "*" a wildcard
        # shellcheck disable=SC2053
        [[ $line == $pattern ]] || fail "expected '$1', got '$line'"
    }
    ask() {  # ask COMMAND...: the Linux master's answer in $out
        run "$linux_master" --port "$peer_end" --timeout 10000 "$@"
        [ "$status" = 0 ] || fail "$*: status $status, '$out' '$err'"
    }
    above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
    ask STR1
    unit_line '*"STR1\r\n" -> "$\r\n"  bit 20 STR1 handled, bit 24 RFV1 handled (also STR1), bit 40 start request  unit at * s, running: start request taken'
    start_at=$unit_time
    ask SET1 50.0
    unit_line '*"SET1 50.0\r\n" -> "$\r\n"  bit 26 SET1 handled, word 20 set value = 50.0  unit at * s, running: set value 50.0 taken'
    set_at=$unit_time
    ask RTS1
    [ "$out" = "RTS1 temperature 50.0 °C" ] || fail "RTS1: '$out'"
    unit_line '*"RTS1\r\n" -> "+50.0 C$\r\n"  bit 27 RTS1 handled  unit at * s, running'
    # At full flow 50 - 30 e^(-t/30) with noise 0.2 and half a tenth of rounding: a
    # reading passes 49.0 no sooner than t = 30 ln(30/1.25), and is at or below it no
    # later than t = 30 ln(30/0.75). The pump, started at the start request, is short of
    # its flow by d = e^(-(set - start)/2) at the set value, which holds the lag back by
    # 2 d (1 - e^(-t/2)) s.
    earliest=$(awk -v s="$set_at" -v r="$start_at" 'BEGIN { e = 30 * log(30 / 1.25); d = exp(-(s - r) / 2); print e + 2 * d * (1 - exp(-e / 2)) }')
    latest=$(awk -v s="$set_at" -v r="$start_at" 'BEGIN { print 30 * log(30 / 0.75) + 2 * exp(-(s - r) / 2) }')
    before=$set_at value=20.0
    while :; do
        ask RTV1
        value=$(sed -n 's/^RTV1 temperature \(-\{0,1\}[0-9.]*\) °C$/\1/p' <<<"$out")
        [ -n "$value" ] || fail "RTV1: '$out'"
        unit_line '*"RTV1\r\n" -> "+*"  bit 22 RTV1 handled  unit at * s, running'
        above "$value" 49.0 && break
        above "$unit_time" "$(awk -v s="$set_at" 'BEGIN { print s + 1100 }')" && fail "RTV1 still $value at $unit_time s"
        before=$unit_time
    done
    above "$earliest" "$(awk -v t="$unit_time" -v s="$set_at" 'BEGIN { print t - s }')" &&
        fail "past 49.0 at $unit_time s, set at $set_at s: sooner than the lag allows ($earliest s)"
    above "$(awk -v t="$before" -v s="$set_at" 'BEGIN { print t - s }')" "$latest" &&
        fail "at or below 49.0 at $before s, set at $set_at s: later than the lag allows ($latest s)"
    ask RFV1
    unit_line '*"RFV1\r\n" -> "*"  bit 24 RFV1 handled (also STR1)  unit at * s, running'
    [[ $out =~ ^RFV1\ flow\ ([0-9.]+)\ L/min$ ]] && above "${BASH_REMATCH[1]}" 0 || fail "no flow while running: '$out'"
    ask STP1
    unit_line '*"STP1\r\n" -> "$\r\n"  bit 21 STP1 handled, bit 25 RPV1 handled (also STP1), bit 41 stop request  unit at * s, stopped: stop request taken'
    stopped_at=$unit_time
    while :; do
        ask RFV1
        unit_line '*"RFV1\r\n" -> "*"  bit 24 RFV1 handled (also STR1)  unit at * s, stopped'
        [ "$out" = "RFV1 flow 0.0 L/min" ] && break
        above "$unit_time" "$(awk -v s="$stopped_at" 'BEGIN { print s + 600 }')" && fail "flow still '$out' at $unit_time s"
    done
    echo show >&"$tool_in"
    next_line "the unit's state"
    [[ $line =~ ^[0-9:.]+\ \ unit\ at\ [0-9.]+\ s,\ stopped:\ set\ value\ 50\.0\ \(takes\ 0\.0\.\.80\.0\),\ temperature ]] ||
        fail "show: '$line'"
    for ((i = 1; i < 25; i++)); do next_line "register $i"; done
    next_line "word 21"
    [ "$line" = "  word 21 RTS1 temperature = 50.0" ] || fail "show's last register: '$line'"
    kill -INT "$tool_pid"
    next_line "the summary"
    [[ $line == "stopped after "*" frames ("*" answered, 0 silent), 0 dropped buffers" ]] || fail "summary: '$line'"
    tool_status
    status=$?
    [ "$status" = 0 ] || fail "Ctrl-C: exit status $status, expected 0"
    ;;
windows-host-faults)
    # The Windows host's faults, from the Linux master's side: a late reply no sooner
    # than asked, a dropped one, a paced one; started and ended on --stdin, named in
    # each line and counted in the summary.
    plug
    start_host wine "$win_host" --port "$com" --word 2=253 --fault late=300ms --stdin
    expect_line "faults: late=300ms"
    expect_line "listening on $com"
    ms() { echo $(($(date +%s%N) / 1000000)); }
    asked=$(ms)
    expect_run 0 "RTV1 temperature 25.3 °C" "$linux_master" --port "$peer_end" --timeout 10000 RTV1
    [ $(($(ms) - asked)) -ge 300 ] || fail "late=300ms answered after $(($(ms) - asked)) ms"
    expect_line '"RTV1\r\n" -> "+25.3 C$\r\n" (fault late: 300 ms)  bit 22 RTV1 handled'
    echo "fault off" >&"$tool_in"
    expect_line "faults off"
    echo "fault drop" >&"$tool_in"
    expect_line "faults: drop"
    expect_run 1 "RTV1 no reply within 500 ms" "$linux_master" --port "$peer_end" --timeout 500 RTV1
    expect_line '"RTV1\r\n" -> "+25.3 C$\r\n" dropped (fault drop)  bit 22 RTV1 handled'
    echo "fault off" >&"$tool_in"
    expect_line "faults off"
    echo "fault pace=1200" >&"$tool_in"
    expect_line "faults: pace=1200"
    asked=$(ms)
    expect_run 0 "RTV1 temperature 25.3 °C" "$linux_master" --port "$peer_end" --timeout 10000 RTV1
    [ $(($(ms) - asked)) -ge 75 ] || fail "pace=1200 answered after $(($(ms) - asked)) ms"
    expect_line '"RTV1\r\n" -> "+25.3 C$\r\n" (fault pace: 1200 baud)  bit 22 RTV1 handled'
    interrupt "stopped after 3 frames (3 answered, 0 silent), 0 dropped buffers, faults: 1 drop, 1 late, 1 pace" \
        "written: bit 22 RTV1 handled (3 times)"
    ;;
windows-master-csv)
    # The Windows master's --csv against the Linux host simulating the unit: a row per
    # answer, appended across runs, its values those printed.
    plug
    start_host "$linux_host" --port "$peer_end" --simulate --seed 7
    expect_line "unit simulated: seed 7, speed 1, stopped at 20.0 °C"
    expect_line "listening on $peer_end"
    csv="$work/readings.csv"  # a Unix path: under Wine, a path on drive Z:
    expect_run 0 "STR1 acknowledged" wine_master --port "$com" --timeout 10000 --csv "$csv" STR1
    next_line "STR1's exchange"
    [[ $line == *'"STR1\r\n" -> "$\r\n"  bit 20 STR1 handled, bit 24 RFV1 handled (also STR1), bit 40 start request  unit at '*' s, running: start request taken' ]] ||
        fail "STR1: '$line'"
    run wine_master --port "$com" --timeout 10000 --poll 0 --cycles 1 --csv "$csv"
    [ "$status" = 0 ] || fail "--poll --csv: status $status, '$out' '$err'"
    ! grep -q $'\r' "$csv" || fail "CR in the table"
    mapfile -t answers <<<"STR1 acknowledged"$'\n'"$out"
    mapfile -t rows <"$csv"
    [ "${rows[0]}" = "time,command,value" ] || fail "header '${rows[0]}'"
    [ ${#rows[@]} = 9 ] && [ ${#answers[@]} = 8 ] || fail "${#rows[@]} rows for ${#answers[@]} answers: $(cat "$csv")"
    now=$(date +%s)
    for ((i = 0; i < 8; i++)); do
        IFS=, read -r t command value <<<"${rows[i + 1]}"
        [[ $t =~ ^[0-9]{10}\.[0-9]{3}$ ]] && [ $((${t%.*} - now)) -le 600 ] && [ $((now - ${t%.*})) -le 600 ] ||
            fail "row '${rows[i + 1]}': time"
        [[ ${answers[i]} == "$command "* ]] || fail "row '${rows[i + 1]}' for '${answers[i]}'"
        [ $i = 0 ] || [[ ${answers[i]} == *" $value"[\ :]* ]] || fail "row '${rows[i + 1]}' for '${answers[i]}'"
    done
    [ "${rows[1]#*,}" = 'STR1,$' ] || fail "STR1's row: '${rows[1]}'"
    [[ ${rows[5]} == *,RFV1,* ]] || fail "row 5 is not RFV1: '${rows[5]}'"
    ;;
windows-host-scenario)
    # One scenario and one seed on the Linux host and on the Windows one: the unit-time
    # lines (steps, the model's alarms, the noisy readings an expect shows) and the
    # records the same, word for word; an expect that fails ends both with status 1.
    plug
    printf '[unit]\nnoise=0.3\nhigh_temperature=40\nhysteresis=2\n' >"$work/unit-sim.ini"
    cat >"$work/run.txt" <<'EOF'
0s     bit start_request=1
0s     word set_value=60
0s     bit set1_mark=1
12.25s sensor rti1 noise 3 for 5s     # a burst from the seed
+2.5s  expect rti1_temperature 20.0..60.0
40s    bit stop_request=1
40s    force alarm_6 1
45s    ambient 20 -> 10 over 30s
60s    release alarm_6
90s    expect rtv1_temperature 10.0   # fails: it is still above 30
90s    end
EOF
    args=(--simulate --speed 100 --seed 7 --preset "$work/unit-sim.ini" --scenario "$work/run.txt")
    unit_lines() { sed -n 's/^[0-9:.]\{12\}  \(unit at .*\)$/\1/p' <<<"$1"; }
    run timeout 60 "$linux_host" --pty "${args[@]}" --record "$work/linux.csv"
    [ "$status" = 1 ] || fail "Linux host: status $status, '$out' '$err'"
    linux_lines=$(unit_lines "$out") linux_err=$err
    run timeout 60 wine "$win_host" --port "$com" "${args[@]}" --record "$work/windows.csv"
    [ "$status" = 1 ] || fail "Windows host: status $status, '$out' '$err'"
    windows_lines=$(unit_lines "$out")
    [ "$(wc -l <<<"$linux_lines")" -ge 8 ] || fail "too few unit lines: '$linux_lines'"
    [ "$windows_lines" = "$linux_lines" ] ||
        fail "unit lines differ: $(diff <(echo "$linux_lines") <(echo "$windows_lines"))"
    [[ $err == "quorvane-host: expect failed: $work/run.txt:10: at 90.0 s rtv1_temperature read "*", expected 10.0" ]] &&
        [ "$err" = "$linux_err" ] || fail "expect lines: '$err', Linux '$linux_err'"
    [ "$(tr -d '\r' <"$work/windows.csv")" = "$(cat "$work/linux.csv")" ] ||
        fail "records differ: $(diff "$work/linux.csv" <(tr -d '\r' <"$work/windows.csv") | head -5)"
    [ "$(wc -l <"$work/linux.csv")" = 904 ] || fail "$(wc -l <"$work/linux.csv") rows"
    ;;
windows-host-page-*)
    # The Windows host's page in Linux's headless chromium, the Linux master on the
    # cable: the same cases as the Linux host's (tests/web_page_test.py).
    plug
    here=${BASH_SOURCE[0]%/*}
    "$QUORVANE_WEB_PYTHON" "$here/web_page_test.py" "${case_name#windows-host-page-}" --work "$work/web" \
        --artefacts "$QUORVANE_WORK/../web-artefacts-wine" --master "$linux_master" --master-port "$peer_end" \
        -- wine "$win_host" --port "$com" --preset "$here/web_unit.ini" --simulate --speed 20 ||
        fail "the page of the Windows host"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
