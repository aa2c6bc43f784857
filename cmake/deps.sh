#!/usr/bin/env bash
# Makes sure the Debian packages a build needs are installed.
#   cmake/deps.sh GROUP...   groups: base tools web terminals i386 fuzz llvm valgrind valgrind-i386 bench windows flavours qt4 dist
# As root, missing packages are installed (one apt-get update first); otherwise the
# one command that installs them is printed and the script fails.
#
# Two makes at once (a build beside `make test`) run this twice: one run installs while
# the other waits for it (QUORVANE_DEPS_LOCK, a lock of this script's own) and then
# looks again at what is missing. Any apt beside it is waited for too, up to
# QUORVANE_APT_LOCK_TIMEOUT seconds.
set -euo pipefail

lock_dir=/run/lock; [ -d $lock_dir ] || lock_dir=/tmp
lock_file=${QUORVANE_DEPS_LOCK:-$lock_dir/quorvane-deps.lock}
lock_timeout=${QUORVANE_APT_LOCK_TIMEOUT:-900}

packages_for() {
    case "$1" in
        base)     echo "cmake make g++ binutils pkg-config qtbase5-dev libgtest-dev" ;;
        tools)    echo "libqt5serialport5-dev socat" ;;
        # quorvane-host --web: its HTTP server, and the browser its tests drive.
        web)      echo "libcpp-httplib-dev chromium chromium-driver python3-selenium" ;;
        # The terminal programs the host's tests drive through tmux.
        terminals) echo "tmux picocom minicom screen cu python3-serial" ;;
        i386)     echo "g++-multilib qtbase5-dev:i386 libgtest-dev:i386 libqt5serialport5-dev:i386 libcpp-httplib-dev:i386" ;;
        fuzz)     echo "clang libclang-rt-14-dev" ;;
        llvm)     echo "clang llvm" ;;
        valgrind) echo "valgrind" ;;
        valgrind-i386) echo "valgrind libc6-dbg:i386" ;;  # Memcheck needs the i386 loader's symbols
        bench)    echo "libbenchmark-dev libmodbus-dev" ;;
        windows)  echo "g++-mingw-w64-i686-win32 g++-mingw-w64-i686-posix wine wine32:i386 python3" ;;
        flavours) echo "clang lld" ;;
        qt4)      echo "make g++ g++-multilib perl patch xz-utils" ;;
        dist)     echo "zip unzip socat" ;;
        *) echo "deps.sh: unknown group '$1'" >&2; exit 2 ;;
    esac
}

native=$(dpkg --print-architecture)

# A plain name asks for the native (or architecture-independent) package; "name:i386"
# for that architecture's.
installed() {
    local name=${1%%:*} arch=${1#*:}
    [ "$arch" = "$1" ] && arch=$native
    dpkg-query -W -f='${Architecture} ${Status}\n' "$name" 2>/dev/null |
        grep -Eq "^($arch|all) install ok installed$"
}

find_missing() {
    missing=()
    needs_i386=no
    for group in "$@"; do
        for pkg in $(packages_for "$group"); do
            installed "$pkg" || missing+=("$pkg")
            case "$pkg" in *:i386) needs_i386=yes ;; esac
        done
    done
}
find_missing "$@"
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    {
        echo "Missing packages: ${missing[*]}"
        echo "Install them with:"
        [ "$needs_i386" = yes ] && echo "  sudo dpkg --add-architecture i386 &&"
        echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}"
    } >&2
    exit 1
fi

# Another run may be installing these very packages: wait for it, then look again. The
# lock goes with this script; nothing it starts (a package's daemon) may hold it on.
exec 9>"$lock_file"
if ! flock -n 9; then
    echo "deps.sh: another run is installing packages; waiting for it" >&2
    flock -w "$lock_timeout" 9 || { echo "deps.sh: still locked after $lock_timeout s: $lock_file" >&2; exit 1; }
    find_missing "$@"
    [ ${#missing[@]} -eq 0 ] && exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$needs_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386 9>&-
fi
export DEBIAN_FRONTEND=noninteractive
apt_lock=(-o "DPkg::Lock::Timeout=$lock_timeout")
# apt-get update does not wait for the package lists' lock (apt 2.6 takes the timeout
# for dpkg's locks only), so a held one is tried again until the same deadline.
deadline=$(( $(date +%s) + lock_timeout ))
update_errors=$(mktemp)
trap 'rm -f "$update_errors"' EXIT
while :; do
    status=0
    apt-get "${apt_lock[@]}" update -q 2>"$update_errors" 9>&- || status=$?
    cat "$update_errors" >&2
    [ $status -eq 0 ] && break
    grep -q 'Could not get lock' "$update_errors" && [ "$(date +%s)" -lt "$deadline" ] || exit $status
    echo "deps.sh: the package lists are locked by another apt; trying again" >&2
    sleep 2
done
apt-get "${apt_lock[@]}" install -y -q --no-install-recommends "${missing[@]}" 9>&-
