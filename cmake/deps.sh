#!/usr/bin/env bash
# Makes sure the Debian packages a build needs are installed.
#   cmake/deps.sh GROUP...   groups: base tools i386 fuzz llvm valgrind bench windows flavours qt4 dist
# As root, missing packages are installed (one apt-get update first); otherwise the
# one command that installs them is printed and the script fails.
set -euo pipefail

packages_for() {
    case "$1" in
        base)     echo "cmake make g++ binutils pkg-config qtbase5-dev libgtest-dev" ;;
        tools)    echo "libqt5serialport5-dev socat" ;;
        i386)     echo "g++-multilib qtbase5-dev:i386 libgtest-dev:i386 libqt5serialport5-dev:i386" ;;
        fuzz)     echo "clang libclang-rt-14-dev" ;;
        llvm)     echo "clang llvm" ;;
        valgrind) echo "valgrind" ;;
        bench)    echo "libbenchmark-dev libmodbus-dev" ;;
        windows)  echo "g++-mingw-w64-i686-win32 g++-mingw-w64-i686-posix wine wine32:i386" ;;
        flavours) echo "clang lld" ;;
        qt4)      echo "make g++ g++-multilib perl patch xz-utils" ;;
        dist)     echo "zip" ;;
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

missing=()
needs_i386=no
for group in "$@"; do
    for pkg in $(packages_for "$group"); do
        installed "$pkg" || missing+=("$pkg")
        case "$pkg" in *:i386) needs_i386=yes ;; esac
    done
done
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

echo "Installing: ${missing[*]}"
if [ "$needs_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
