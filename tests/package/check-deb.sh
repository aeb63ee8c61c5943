#!/bin/sh
# check-deb.sh - checks the Debian package that `cmake --workflow --preset
# package` made: its control fields, the files it holds with their owners
# and modes, a stripped program that links no client library, no build
# folder or /usr/local named anywhere in it, the manual page and changelog
# of the project's version, the program describing the sample database it
# ships, and lintian without errors (its other tags are printed).
#
#   sh tests/package/check-deb.sh [build folder]     (default build/package)
#
# Ends non-zero, with a line per failed check, when any check fails.
set -eu
cd "$(dirname "$0")/../.."
source_dir=$PWD
build_dir=$(cd "${1:-build/package}" && pwd)

version=$(sed -n 's/^project(ketrand VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb=$build_dir/ketrand_${version}_${arch}.deb
failures=0
fail() { echo "check-deb: FAILED: $*" >&2; failures=$((failures + 1)); }

[ -n "$version" ] || { echo "check-deb: no version in CMakeLists.txt" >&2; exit 1; }
[ -f "$deb" ] || { echo "check-deb: no package $deb; run cmake --workflow --preset package" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/ketrand-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- control fields
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {  # name, expected value
  got=$(field "$1")
  [ "$got" = "$2" ] || fail "$1 is '$got', not '$2'"
}
expect_field Package ketrand
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Section database
expect_field Priority optional
expect_field Recommends "libpq5, libmariadb3"
# Depends is dpkg-shlibdeps's: the C library the program links, and none
# of the libraries it opens at run time or has linked in.
depends=$(field Depends)
echo "$depends" | grep -Eq '^libc6 \(>= [0-9.]+\)$' || fail "Depends is '$depends', not libc6 alone"
description=$(field Description)
for needs in "SQLite is built in" "PostgreSQL server needs libpq5" "MySQL server libmariadb3"; do
  echo "$description" | tr '\n' ' ' | tr -s ' ' | grep -q "$needs" ||
    fail "Description does not say '$needs'"
done
[ -n "$(field Maintainer)" ] || fail "no Maintainer"

# ---- contents: exactly these files, owned by root, with these modes
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' > "$work/listing"
cat > "$work/expected" <<LIST
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/ketrand
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/ketrand/
-rw-r--r-- root/root ./usr/share/doc/ketrand/README.md
-rw-r--r-- root/root ./usr/share/doc/ketrand/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/ketrand/copyright
drwxr-xr-x root/root ./usr/share/doc/ketrand/examples/
-rw-r--r-- root/root ./usr/share/doc/ketrand/examples/shop.db
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/ketrand.1.gz
LIST
diff "$work/expected" "$work/listing" > "$work/diff" ||
  fail "the package holds other files than these (- expected, + found):
$(sed -n 's/^[<>]/&/p' "$work/diff" | sed 's/^</-/; s/^>/+/')"

root=$work/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/ketrand

# ---- the program
program=$root/usr/bin/ketrand
file "$program" | grep -q ', stripped' || fail "usr/bin/ketrand is not stripped"
sections=$(readelf -SW "$program")
for s in .comment .note .symtab .debug_info; do
  if echo "$sections" | grep -Eq " \\$s +"; then fail "usr/bin/ketrand keeps its $s section"; fi
done
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
for lib in libpq libmariadb libsqlite3 libstdc++ libgcc_s; do
  case " $needed" in *" $lib"*) fail "usr/bin/ketrand links $lib ($needed)" ;; esac
done
if readelf -d "$program" | grep -Eq '(RPATH|RUNPATH)'; then fail "usr/bin/ketrand has a run path"; fi

# ---- no build folder, source folder or /usr/local in any file (the
# compressed ones read uncompressed)
find "$root" -type f | while read -r f; do
  case "$f" in *.gz) gzip -dc "$f" ;; *) cat "$f" ;; esac > "$work/bytes"
  for path in "$build_dir" "$source_dir" /usr/local; do
    if grep -aqF "$path" "$work/bytes"; then echo "${f#"$root"} names $path"; fi
  done
done > "$work/paths"
if [ -s "$work/paths" ]; then fail "$(cat "$work/paths")"; fi

# ---- documentation of this version
gzip -dc "$root/usr/share/man/man1/ketrand.1.gz" | sed -n 2p |
  grep -qF "\"ketrand $version\"" || fail "the manual page is not of version $version"
gzip -dc "$doc/changelog.gz" | head -1 | grep -q "^ketrand ($version) " ||
  fail "the changelog's newest entry is not $version"
head -1 "$doc/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in Debian's machine-readable form"
cmp -s "$doc/README.md" README.md || fail "README.md is not the project's"

# ---- the program describes the sample database it ships (the README's
# ORDERS report), run from the unpacked package
cat > "$work/orders" <<'REPORT'
Table Name       Nullable Type (size)
---------------- -------- --------------
ORDER_ID         NOT NULL NUMBER(10)
CUSTOMER_NAME             VARCHAR2(40)
AMOUNT                    NUMBER(12,2)
QUANTITY                  NUMBER(0)
CREATED          NOT NULL DATE(7)
DELIVERY_INSTRUCTIONS          VARCHAR2(200)
REPORT
(cd "$root" && ./usr/bin/ketrand -h -l scott/tiger@usr/share/doc/ketrand/examples/shop.db orders) \
  > "$work/out" 2>&1 || fail "ketrand on the sample database ended with status $?"
cmp -s "$work/orders" "$work/out" || fail "the sample's ORDERS report differs:
$(diff "$work/orders" "$work/out" || true)"

# ---- lintian: no error; every other tag it has is shown
if command -v lintian > /dev/null; then
  lintian --display-info --pedantic --fail-on error "$deb" > "$work/lintian" 2>&1 ||
    fail "lintian found errors"
  grep -v 'running with root privileges' "$work/lintian" | sed 's/^/check-deb: lintian: /' || true
else
  fail "lintian is not installed (sh tools/setup-debian.sh installs it)"
fi

if [ "$failures" -ne 0 ]; then
  echo "check-deb: $failures check(s) failed for $deb" >&2
  exit 1
fi
echo "check-deb: $deb: every check passed"
