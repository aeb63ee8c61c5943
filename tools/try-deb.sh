#!/bin/sh
# try-deb.sh - installs the Debian package in a fresh Debian 12 root, as a
# user of a new machine would, and checks what the package promises:
# apt-get resolves its dependencies from the registry; an ordinary user
# gets the README's ORDERS report of the sample database, the manual page
# and the usage text; a PostgreSQL or MariaDB SID without its client
# library names the package to install; apt-get remove leaves none of its
# files behind.  Run as root, with debootstrap installed and the Debian
# registry reachable:
#
#   sh tools/try-deb.sh [PACKAGE.deb]     (default: the one in build/package)
#
# The root is made with debootstrap in a new folder under $TMPDIR, with
# /proc and /dev bind-mounted while it is used; both are unmounted and the
# root removed at the end, also after a failure.  Ends non-zero, with a
# line per failed check, when any check fails.
set -eu
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(ketrand VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
deb=${1:-build/package/ketrand_${version}_$(dpkg --print-architecture).deb}
[ -f "$deb" ] || { echo "try-deb: no package $deb; run cmake --workflow --preset package" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "try-deb: run as root (debootstrap, chroot, mounts)" >&2; exit 1; }
command -v debootstrap > /dev/null ||
  { echo "try-deb: needs debootstrap (sh tools/setup-debian.sh package)" >&2; exit 1; }

root=$(mktemp -d "${TMPDIR:-/tmp}/ketrand-root.XXXXXX")
chmod 755 "$root"  # an ordinary user of the root must reach its folders
mounted=""
cleanup() {
  for m in $mounted; do umount "$root/$m" || true; done
  # Removed only when nothing is mounted beneath it any more.
  if ! mountpoint -q "$root/proc" && ! mountpoint -q "$root/dev"; then
    rm -rf --one-file-system "$root"
  else
    echo "try-deb: $root still has mounts; not removed" >&2
  fi
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

echo "try-deb: debootstrap bookworm into $root" >&2
debootstrap bookworm "$root" http://deb.debian.org/debian > "$root.log" 2>&1 ||
  { tail -20 "$root.log" >&2; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
mount --bind /proc "$root/proc" && mounted="proc"
mount --bind /dev "$root/dev" && mounted="dev $mounted"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }
as_user() { in_root su -s /bin/sh user -c "cd && $1"; }
failures=0
fail() { echo "try-deb: FAILED: $*" >&2; failures=$((failures + 1)); }
ok() { echo "try-deb: ok: $*"; }

in_root apt-get update -qq
name=$(basename "$deb")
if in_root sh -c "cd /tmp && apt-get install -y -q ./$name" > "$root/tmp/install.log" 2>&1; then
  ok "apt-get install ./$name: $(grep -c '^Setting up' "$root/tmp/install.log") packages set up"
else
  fail "apt-get install ./$name: $(tail -5 "$root/tmp/install.log")"
fi
for p in ketrand libpq5 libmariadb3; do
  in_root dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    fail "$p is not installed"
done
in_root apt-get install -y -q man-db > /dev/null 2>&1 || fail "man-db could not be installed"
in_root useradd -m user

expected="Table Name       Nullable Type (size)
---------------- -------- --------------
ORDER_ID         NOT NULL NUMBER(10)
CUSTOMER_NAME             VARCHAR2(40)
AMOUNT                    NUMBER(12,2)
QUANTITY                  NUMBER(0)
CREATED          NOT NULL DATE(7)
DELIVERY_INSTRUCTIONS          VARCHAR2(200)"
got=$(as_user 'ketrand -h -l scott/tiger@/usr/share/doc/ketrand/examples/shop.db orders' 2>&1) &&
  [ "$got" = "$expected" ] && ok "the sample's ORDERS report" || fail "the sample's ORDERS report: $got"
as_user 'MANWIDTH=80 man -P cat ketrand 2>&1' | grep -q '^KETRAND(1)' && ok "man ketrand" ||
  fail "man ketrand shows no page"
status=0
got=$(as_user 'ketrand -help' 2>&1) || status=$?
echo "$got" | grep -q '^usage: ketrand ' && [ "$status" -eq 1 ] && ok "ketrand -help" ||
  fail "ketrand -help (status $status): $got"

in_root apt-get remove -y -q libpq5 libmariadb3 > /dev/null 2>&1 || fail "the client libraries could not be removed"
for c in "postgresql://127.0.0.1:1/shop PostgreSQL libpq.so.5 libpq5" \
         "mariadb://127.0.0.1:1/shop MariaDB libmariadb.so.3 libmariadb3"; do
  set -- $c
  status=0
  got=$(as_user "ketrand -l scott/tiger@$1 orders" 2>&1) || status=$?
  echo "$got" | grep -qF "the $2 client library $3 cannot be loaded; install the package $4)" &&
    [ "$status" -eq 1 ] && ok "$1 without $4 names it" || fail "$1 without $4 (status $status): $got"
done

in_root dpkg -L ketrand > "$root/tmp/files"
in_root apt-get remove -y -q ketrand > /dev/null 2>&1 || fail "apt-get remove ketrand"
left=""
while read -r f; do
  if [ -e "$root$f" ] && [ ! -d "$root$f" ]; then left="$left $f"; fi
  if [ -d "$root$f" ] && [ -z "$(ls -A "$root$f")" ]; then left="$left $f/"; fi
done < "$root/tmp/files"
left="$left $(find "$root/usr" "$root/etc" "$root/var/lib/dpkg/info" -name '*ketrand*' | sed "s|^$root||" | tr '\n' ' ')"
if [ -n "$(echo "$left" | tr -d ' ')" ]; then fail "left after apt-get remove:$left"; else ok "apt-get remove ketrand leaves nothing"; fi

if [ "$failures" -ne 0 ]; then
  echo "try-deb: $failures check(s) failed" >&2
  exit 1
fi
echo "try-deb: every check passed"
