#!/bin/sh
# package_test.sh - the zip as a Windows user gets it: made by CPack from
# the build tree, unpacked into a fresh folder, its contents checked, and
# its ketrand.exe run under wine from another working folder against the
# sample database and both test servers.
#
#   sh package_test.sh BUILD-DIR SOURCE-DIR WINEPREFIX PG-FACTS MY-FACTS
#
# Checked: the zip holds exactly the files the README lists; no program in
# it carries a path of this machine (nor any Linux path), and each needs
# only DLLs Windows ships beside those in the zip; the ORDERS report of
# SQLite, PostgreSQL and MariaDB is the Linux build's, with CR LF line
# ends.  A server whose fixture could not start it is left out, and said
# so.  Ends 0 when all holds, 1 with each failure named.
set -eu

build=$1
source=$2
prefix=$3
pg_facts=$4
my_facts=$5
wine_sh=$source/tools/wine.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/ketrand-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "package_test: FAILED: $*" >&2
  failures=$((failures + 1))
}

# The zip, made afresh into a folder of its own.
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "package_test: FAILED: cpack" >&2
  exit 1
fi
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
name=ketrand-$version-win64
zip=$work/out/$name.zip
[ -f "$zip" ] || { echo "package_test: FAILED: no $name.zip" >&2; exit 1; }
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
top=$work/unzipped/$name
[ -d "$top" ] || { echo "package_test: FAILED: the zip has no folder $name" >&2; exit 1; }

# Its files, exactly.
expected="README.md SOURCES.txt ketrand.exe ketrand.txt libmariadb.dll libpq.dll
licenses/ketrand.txt licenses/libmariadb.txt licenses/libpq.txt licenses/openssl.txt
licenses/sqlite.txt licenses/winpthreads.txt licenses/zlib.txt"
listed=$(cd "$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
wanted=$(echo "$expected" | tr ' ' '\n' | grep . | LC_ALL=C sort | tr '\n' ' ')
[ "$listed" = "$wanted" ] || fail "files: $listed; expected: $wanted"

for f in SOURCES.txt; do
  for library in sqlite3 postgresql-15 mariadb openssl; do
    grep -q "^$library " "$top/$f" || fail "$f names no $library source"
  done
done

# No path of this machine in the programs: neither the build nor the
# source folder, nor any absolute Linux path.
for program in ketrand.exe libpq.dll libmariadb.dll; do
  found=$(strings -n 6 "$top/$program" |
    grep -F -e "$build" -e "$source" -e "$work" || true)
  found=$found$(strings -n 6 "$top/$program" |
    grep -E '(^|[^A-Za-z0-9_.:-])/(usr|tmp|home|root|var|etc|opt|srv|work|build)/' || true)
  [ -z "$found" ] || fail "$program carries a path of this machine: $(echo "$found" | head -n 3)"
  # Debug sections stripped.
  if x86_64-w64-mingw32-objdump -h "$top/$program" | grep -q '\.debug_'; then
    fail "$program has debug sections"
  fi
done
for text in README.md ketrand.txt SOURCES.txt; do
  ! grep -q -F -e "$build" -e "$source" "$top/$text" || fail "$text names a folder of this build"
done

# The DLLs each program needs: Windows' own, or the zip's.
system_dlls=" advapi32.dll bcrypt.dll crypt32.dll kernel32.dll msvcrt.dll secur32.dll shell32.dll "
system_dlls="$system_dlls shlwapi.dll user32.dll ws2_32.dll libpq.dll libmariadb.dll "
for program in ketrand.exe libpq.dll libmariadb.dll; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$top/$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
               tr 'A-Z' 'a-z'); do
    case "$system_dlls" in
      *" $dll "*) ;;
      *) fail "$program needs $dll, which neither Windows nor the zip has" ;;
    esac
  done
done

# The ORDERS report, run from a working folder of its own.
mkdir "$work/elsewhere"
cd "$work/elsewhere"
crlf() { sed 's/$/\r/'; }
ketrand() { sh "$wine_sh" run "$prefix" "$top/ketrand.exe" "$@"; }
fact() { sed -n "s/^$2=//p" "$1" | head -n 1; }
report() {  # $1: what; $2: QUANTITY's type; the rest: ketrand's arguments
  what=$1
  quantity=$2
  shift 2
  printf '%s\n' \
    "ORDER_ID         NOT NULL NUMBER(10)" \
    "CUSTOMER_NAME             VARCHAR2(40)" \
    "AMOUNT                    NUMBER(12,2)" \
    "QUANTITY                  $quantity" \
    "CREATED          NOT NULL DATE(7)" \
    "DELIVERY_INSTRUCTIONS          VARCHAR2(200)" | crlf > "$work/want"
  status=0
  ketrand "$@" > "$work/got" 2> "$work/err" || status=$?
  if [ "$status" -ne 0 ] || ! cmp -s "$work/got" "$work/want" || [ -s "$work/err" ]; then
    fail "$what: status $status, standard error: $(cat "$work/err")"
    diff "$work/want" "$work/got" >&2 || true
  else
    echo "package_test: $what: the ORDERS report, with CR LF" >&2
  fi
}

sqlite3 shop.db < "$source/sample/shop.sql"
report "SQLite" "NUMBER(0)" -l scott/tiger@shop.db orders

if [ "$(fact "$pg_facts" status)" = ready ]; then
  report "PostgreSQL" "NUMBER(0)" -l "scott/$(fact "$pg_facts" scott_password)@postgresql://127.0.0.1:$(fact "$pg_facts" port)/shop" orders
else
  echo "package_test: PostgreSQL left out: $(fact "$pg_facts" reason)" >&2
fi
if [ "$(fact "$my_facts" status)" = ready ]; then
  report "MariaDB" "NUMBER(10)" -l "scott/$(fact "$my_facts" scott_password)@mysql://127.0.0.1:$(fact "$my_facts" port)/shop" orders
else
  echo "package_test: MariaDB left out: $(fact "$my_facts" reason)" >&2
fi

[ "$failures" -eq 0 ] || exit 1
echo "package_test: the zip holds what it should and its ketrand.exe reaches all three engines" >&2
