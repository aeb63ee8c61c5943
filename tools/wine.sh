#!/bin/sh
# wine.sh - runs the Windows test programs under wine in one prefix, with a
# wineserver that cannot keep a caller waiting.
#
#   sh tools/wine.sh start PREFIX          make the prefix (wineboot, once) and
#                                          start its server, persistent
#   sh tools/wine.sh run PREFIX PROGRAM [ARG...]
#   sh tools/wine.sh stop PREFIX           stop the server and every wine
#                                          process of the prefix
#
# The server is started on its own with no inherited descriptors (standard
# input, output and error on /dev/null), so no pipe of the caller stays open
# behind it; boot output goes to PREFIX.log.  `start` and `stop` are bounded
# by timeouts; `run` leaves its bound to the caller (CTest's timeout).
set -eu

command=$1
prefix=$2
shift 2

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installer asked for at boot, no display needed.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# Wine turns Windows file names into Unix bytes in the character set of
# the Unix locale: under the POSIX locale (LANG unset) a name outside ASCII
# cannot be made at all.  Always UTF-8, whatever the caller's locale
# (C.UTF-8 comes with Debian's libc).
export LC_ALL=C.UTF-8

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
server=/usr/lib/wine/wineserver64
[ -x "$server" ] || server=$(command -v wineserver)

case "$command" in
  start)
    mkdir -p "$prefix"
    # A server already running for the prefix (a run before this one that
    # was not stopped) refuses to start a second one and is used as it is.
    "$server" -p < /dev/null > /dev/null 2>&1 || true
    # One wineboot: it makes the prefix the first time, and each time
    # brings up the prefix's services under this server, before any test
    # program starts.
    timeout 300 "$wine" wineboot --init < /dev/null >> "$prefix.log" 2>&1 ||
      { echo "wine.sh: wineboot failed; see $prefix.log" >&2; exit 1; }
    touch "$prefix/.booted"
    ;;
  run)
    # wine.start makes the prefix; a program run before it (one listed at
    # build time: register it with ketrand_gtests instead) is refused
    # rather than left to boot a prefix of its own.
    if [ ! -f "$prefix/.booted" ]; then
      echo "wine.sh: $prefix is not set up; the wine.start test makes it" >&2
      exit 125
    fi
    # Normally wine.start has the server running and this start fails at
    # once.  Without one it is started here the same way, persistent for a
    # minute after its last client, so that no server of wine's own making
    # inherits the caller's output.
    "$server" -p60 < /dev/null > /dev/null 2>&1 || true
    exec "$wine" "$@"
    ;;
  stop)
    [ -d "$prefix" ] || exit 0
    timeout 30 "$server" -k < /dev/null > /dev/null 2>&1 || true
    timeout 30 "$server" -w < /dev/null > /dev/null 2>&1 || true
    ;;
  *)
    echo "usage: wine.sh start|run|stop PREFIX [PROGRAM ARG...]" >&2
    exit 2
    ;;
esac
