#!/bin/sh
# setup-debian.sh - makes sure the Debian packages that build and test
# ketrand are present.  As root it installs what is missing; otherwise it
# names the command to run and fails.
set -eu

packages="cmake g++ clang libclang-rt-14-dev make libsqlite3-dev sqlite3 libpq-dev postgresql \
libmariadb-dev mariadb-server mariadb-client \
libgtest-dev libgmock-dev libbenchmark-dev valgrind"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "setup-debian: installing$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "setup-debian: missing packages:$missing" >&2
  echo "setup-debian: run: sudo apt-get install$missing" >&2
  exit 1
fi
