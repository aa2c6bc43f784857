#!/usr/bin/env bash
# What a terminal program sends for Enter, Ctrl-J and Backspace, and what the host makes
# of it: the program runs in a tmux server of this test's own, on the pseudo-terminal of
# a `quorvane-host --pty --hex` (cu on a socat cable instead, which Debian's cu can open),
# and keys go in through tmux as a user types them. The bytes are read off the host's
# lines; the table below is the one tools/README.md gives ("Terminals").
#   host_terminals_test.sh CASE HOST SOCAT
# Every wait is on a line of the host's output; the deadlines only keep a broken run from
# hanging.
set -uo pipefail
case_name=$1 host=$2 socat=$3
deadline=20
export TERM=xterm

# case: command (PTY: the line's path), then what Enter, Ctrl-J and Backspace send.
case $case_name in
picocom)        command="picocom PTY"                        enter=CR   ctrl_j=LF   backspace=7f ;;
picocom-crcrlf) command="picocom --omap crcrlf PTY"          enter=CRLF ctrl_j=LF   backspace=7f ;;
picocom-crlf)   command="picocom --omap crlf PTY"            enter=LF   ctrl_j=LF   backspace=7f ;;
miniterm)       command="pyserial-miniterm PTY 9600"         enter=CRLF ctrl_j=CRLF backspace=08 ;;
miniterm-lf)    command="pyserial-miniterm --eol LF PTY 9600" enter=LF  ctrl_j=LF   backspace=08 ;;
minicom)        command="minicom -o -D PTY"                  enter=CR   ctrl_j=LF   backspace=08 ;;
screen)         command="screen PTY 9600"                    enter=CR   ctrl_j=LF   backspace=7f ;;
cu)             command="cu -l PTY -s 9600"                  enter=CR   ctrl_j=LF   backspace=7f ;;
*) echo "host_terminals_test.sh: unknown case '$case_name'" >&2; exit 2 ;;
esac
program=${command%% *}
command -v "$program" >/dev/null || { echo "FAIL ($case_name): $program is not installed (cmake/deps.sh tools)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-terminals-$case_name.XXXXXX")
server=quorvane-terminals-$$-$case_name  # the tmux server's socket name
started=()
cleanup() {
    tmux -L "$server" kill-server 2>/dev/null
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL ($case_name): $*" >&2
    echo "--- the host's lines:" >&2
    cat "$work/host.log" >&2
    echo "--- the program's screen:" >&2
    tmux -L "$server" capture-pane -p -t term 2>/dev/null >&2
    exit 1
}

# The host, its lines through a FIFO (and a copy for a failure's report).
mkfifo "$work/host.fifo"
host_args=(--hex --word 2=253 --cr-note-every 0)
if [ "$case_name" = cu ]; then
    # Debian's cu opens the line as user uucp: a cable end anyone may open, in a folder
    # anyone may enter.
    chmod 755 "$work"
    mkfifo "$work/socat.fifo"
    "$socat" -d -d "pty,raw,echo=0,link=$work/unit" "pty,raw,echo=0,link=$work/master-$$,mode=666" 2>"$work/socat.fifo" &
    started+=("$!")
    exec {socat_err}<"$work/socat.fifo"
    joined=no
    while IFS= read -r -t "$deadline" -u "$socat_err" said; do
        [[ $said == *"starting data transfer loop"* ]] && { joined=yes; break; }
    done
    [ $joined = yes ] || fail "socat did not join the cable's ends"
    "$host" --port "$work/unit" "${host_args[@]}" >"$work/host.fifo" 2>"$work/host.err" &
else
    "$host" --pty "${host_args[@]}" >"$work/host.fifo" 2>"$work/host.err" &
fi
started+=("$!")
exec {host_out}<"$work/host.fifo"
: >"$work/host.log"
next_line() {  # next_line [SECONDS]: the host's next line, its time of day cut, in $line
    IFS= read -r -t "${1:-$deadline}" -u "$host_out" line || return 1
    echo "$line" >>"$work/host.log"
    [[ $line =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\ \ (.*)$ ]] && line=${BASH_REMATCH[1]}
    return 0
}
expect_line() {
    next_line || fail "no line where '$1' was expected"
    [ "$line" = "$1" ] || fail "expected '$1', got '$line'"
}
next_line && [[ $line == "library "* ]] || fail "the host did not start: $(cat "$work/host.err")"
next_line && [[ $line == "listening on "* ]] || fail "the host did not listen: $line"
path=${line#listening on }
[ "$case_name" = cu ] && path=$work/master-$$

# The pane stays when the program ends, so that a failure shows what it said.
tmux -L "$server" -f /dev/null new-session -d -s term -x 150 -y 40 "cat" &&
    tmux -L "$server" set-option -t term remain-on-exit on >/dev/null &&
    tmux -L "$server" respawn-pane -k -t term "${command//PTY/$path}" || fail "tmux did not start $program"
keys() { tmux -L "$server" send-keys -t term "$@" || fail "tmux send-keys $*"; }

# The host's words for each thing a program may send.
cr_note="a CR without LF: requests end in CR LF (picocom --omap crcrlf; pyserial's miniterm sends CR LF by default; in minicom, screen or cu press Ctrl-J after Enter; see \"Terminals\" in tools/README.md)"
lf_note="an LF without CR: requests end in CR LF (picocom --omap crcrlf, not crlf; miniterm --eol CRLF, its default; printf 'RTV1\\r\\n' rather than echo; see \"Terminals\" in tools/README.md)"
answered="52 54 56 31 0d 0a -> 2b 32 35 2e 33 20 43 24 0d 0a  bit 22 RTV1 handled"
erased() { echo "$1 dropped: the terminal sent Backspace (0x$backspace) as a byte: a request cannot be edited; type it again"; }
lone_lf() { echo "$1 dropped: an LF without a CR before it (requests end in CR LF)"; }
no_frame() { echo "$1 dropped: it ends in CR LF, but the driver took no frame"; }

# Until the program reads its terminal, keys may be lost: "RTX" and Backspace again
# until the host tells of a Backspace, which leaves nothing gathered.
ready=no
for ((attempt = 0; attempt < deadline; attempt++)); do
    keys -l RTX
    keys BSpace
    while next_line 1; do
        [[ $line == *" dropped: the terminal sent Backspace (0x"* ]] && { ready=yes; break 2; }
    done
done
[ $ready = yes ] || fail "$program passed on no key"

# Backspace: the bytes up to it dropped at once, with the byte named.
keys -l RTX
keys BSpace
expect_line "$(erased "52 54 58 $backspace")"

# Enter after a request, then Ctrl-J.
keys -l RTV1
keys Enter
case $enter in
CR) expect_line "$cr_note" ;;  # after the quiet; the CR stays for its LF
LF) expect_line "$lf_note"; expect_line "$(lone_lf "52 54 56 31 0a")" ;;
CRLF) expect_line "$answered" ;;
esac
keys C-j
case $enter/$ctrl_j in
CR/LF) expect_line "$answered" ;;  # the LF the CR waited for
*/LF) expect_line "$lf_note"; expect_line "$(lone_lf 0a)" ;;
*/CRLF) expect_line "$(no_frame "0d 0a")" ;;
esac

# Nothing else came of the keys: the next line is the next Backspace's.
keys -l RTX
keys BSpace
expect_line "$(erased "52 54 58 $backspace")"
echo "$case_name: Enter $enter, Ctrl-J $ctrl_j, Backspace 0x$backspace"
