#!/bin/sh
# windows-deps.sh - builds the Windows SQLite and GoogleTest of the Windows
# build into PREFIX, from Debian's own source packages of the versions the
# Linux build uses (libsqlite3-dev's and libgtest-dev's), fetched with
# `apt-get source` (tools/setup-debian.sh adds the deb-src entry it needs).
#
#   sh tools/windows-deps.sh PREFIX TOOLCHAIN-FILE
#
# SQLite: the amalgamation is made from the source tree with the host's
# compiler and tclsh, then compiled for Windows with the SQLITE_* options
# of Debian's own build (among them SQLITE_ENABLE_COLUMN_METADATA, which
# the engine needs).  GoogleTest: gtest and gmock as static libraries.
# A build that has succeeded leaves PREFIX/.done naming both versions and
# is not repeated; the work happens beside PREFIX (PREFIX-work), and its
# log lines go to PREFIX-work/*.log.  PREFIX/SOURCES names the SQLite
# source package taken.
set -eu

prefix=$1
toolchain=$2
work=$prefix-work
cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-gcc-ar-posix

source_version() {
  v=$(dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null) || true
  [ -n "$v" ] || { echo "windows-deps: $1 is not installed (run tools/setup-debian.sh)" >&2; exit 1; }
  echo "$v"
}
sqlite_version=$(source_version libsqlite3-dev)
gtest_version=$(source_version libgtest-dev)
# The stamp also names this script's own version, so a changed recipe builds again.
stamp="sqlite3=$sqlite_version googletest=$gtest_version recipe=$(cksum < "$0" | cut -d' ' -f1)"
if [ -f "$prefix/.done" ] && [ "$(cat "$prefix/.done")" = "$stamp" ]; then
  exit 0
fi

rm -rf "$prefix" "$work"
mkdir -p "$prefix/include" "$prefix/lib" "$work"
cd "$work"

echo "windows-deps: apt-get source sqlite3=$sqlite_version googletest=$gtest_version" >&2
if ! apt-get source -q --only-source "sqlite3=$sqlite_version" "googletest=$gtest_version" \
     > source.log 2>&1; then
  cat source.log >&2
  echo "windows-deps: apt-get source failed; is there a deb-src entry (tools/setup-debian.sh as root)?" >&2
  exit 1
fi
sqlite_src=$(find . -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
gtest_src=$(find . -maxdepth 1 -type d -name 'googletest-*' | head -n 1)

# SQLite: the amalgamation, then one object for Windows.
echo "windows-deps: SQLite amalgamation" >&2
mkdir amalgamation
(cd amalgamation && "../$sqlite_src/configure" --disable-tcl > ../sqlite-configure.log 2>&1 &&
   make sqlite3.c > ../sqlite-make.log 2>&1) ||
  { tail -n 30 sqlite-configure.log sqlite-make.log >&2 2>/dev/null; exit 1; }
# Debian's compile options: those its rules file sets, and those its
# configure switches (--enable-fts4, --enable-fts5) add.
options=$(grep -o -- '-DSQLITE_[A-Z0-9_]*\(=[0-9]*\)\{0,1\}' "$sqlite_src/debian/rules" | sort -u | tr '\n' ' ')
grep -q -- '--enable-fts4' "$sqlite_src/debian/rules" && options="$options -DSQLITE_ENABLE_FTS4"
grep -q -- '--enable-fts5' "$sqlite_src/debian/rules" && options="$options -DSQLITE_ENABLE_FTS5"
case " $options " in
  *" -DSQLITE_ENABLE_COLUMN_METADATA "*) ;;
  *) options="$options -DSQLITE_ENABLE_COLUMN_METADATA" ;;
esac
echo "windows-deps: compiling SQLite for Windows with$options" >&2
# shellcheck disable=SC2086
$cc -O2 -fno-strict-aliasing $options -c amalgamation/sqlite3.c -o sqlite3.o
$ar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
cp amalgamation/sqlite3.h amalgamation/sqlite3ext.h "$prefix/include/"

# GoogleTest with the same toolchain.
echo "windows-deps: GoogleTest for Windows" >&2
cmake -S "$gtest_src" -B gtest-build -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON \
  -DBUILD_SHARED_LIBS=OFF > gtest.log 2>&1 &&
  cmake --build gtest-build -j 6 >> gtest.log 2>&1 &&
  cmake --install gtest-build >> gtest.log 2>&1 ||
  { tail -n 30 gtest.log >&2; exit 1; }

# The SQLite source package taken, for the zip's SOURCES.txt.
echo "sqlite3 $sqlite_version" > "$prefix/SOURCES"

echo "$stamp" > "$prefix/.done"
