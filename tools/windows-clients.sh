#!/bin/sh
# windows-clients.sh - builds the client libraries the Windows ketrand.exe
# loads at run time, libpq.dll and libmariadb.dll, into PREFIX, from
# Debian's own source packages (fetched with `apt-get source`;
# tools/setup-debian.sh adds the deb-src entry it needs).
#
#   sh tools/windows-clients.sh PREFIX TOOLCHAIN-FILE
#
# PREFIX/bin       libpq.dll and libmariadb.dll, stripped; each needs only
#                  DLLs that Windows ships
# PREFIX/licenses  the licence texts of OpenSSL and zlib, which they hold
# PREFIX/SOURCES   the source packages they were built from
#
# libpq: the src/interfaces/libpq part of postgresql-15, with TLS through
# OpenSSL, cross-built from Debian's openssl source package and linked in
# statically (no engines, no modules, no loading of code at run time; its
# configuration folder is OpenSSL's Windows default, under Program Files).
# libmariadb: the Connector/C inside mariadb-10.11, with TLS through the
# same static OpenSSL (its Schannel TLS cannot work under the non-blocking
# calls the engine makes), the bundled zlib and its authentication and
# transport plugins built in, so that no plugin DLL is ever loaded; the
# plugins that send the password as it is (clear password, dialog) and the
# old password hash are left out.
#
# Each source is of the version of the installed Linux package (libpq-dev,
# libmariadb-dev, libssl-dev or openssl) when the registry still serves
# it, otherwise the newest one it serves of the same upstream series;
# PREFIX/SOURCES names the one taken.  Nothing built carries a path of the
# build machine: sources are compiled with their folder mapped to "." (or
# named relative to it) and the DLLs are stripped.  A build that has succeeded leaves
# PREFIX/.done and is not repeated; the work happens beside PREFIX
# (PREFIX-work), with its logs in PREFIX-work/*.log.  KETRAND_DEPS_JOBS
# sets the parallel jobs (default: the processors, at most 8).
set -eu

prefix=$1
toolchain=$2
work=$prefix-work
host=x86_64-w64-mingw32
cc=$host-gcc-posix
jobs=${KETRAND_DEPS_JOBS:-$(nproc)}
[ "$jobs" -le 8 ] || jobs=8

installed_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

# The stamp names the installed versions and this script's own checksum,
# so a newer package or a changed recipe builds again.
stamp="libpq=$(installed_version libpq-dev) mariadb=$(installed_version libmariadb-dev)"
stamp="$stamp openssl=$(installed_version openssl) recipe=$(cksum < "$0" | cut -d' ' -f1)"
if [ -f "$prefix/.done" ] && [ "$(cat "$prefix/.done")" = "$stamp" ]; then
  exit 0
fi

rm -rf "$prefix" "$work"
mkdir -p "$prefix/bin" "$prefix/licenses" "$work"
cd "$work"
: > "$prefix/SOURCES"

step_start=0
step() {
  step_start=$(date +%s)
  echo "windows-clients: $*" >&2
}
step_done() {
  echo "windows-clients: $1 took $(( $(date +%s) - step_start )) s (-j$jobs)" >&2
}
# Prints the tail of LOG and fails.
failed() {
  tail -n 40 "$1" >&2
  echo "windows-clients: $2 failed; see $work/$1" >&2
  exit 1
}

# fetch SOURCE INSTALLED SERIES: downloads source package SOURCE into the
# work folder, of version INSTALLED if the registry has it, else of the
# newest version it lists that begins with SERIES; prints the version.
fetch() {
  candidates=$(apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V)
  for version in $2 $candidates; do
    case "$version" in "$3"*) ;; *) continue ;; esac
    if apt-get source -q --download-only --only-source "$1=$version" >> fetch.log 2>&1; then
      echo "$1 $version" >> "$prefix/SOURCES"
      echo "$version"
      return 0
    fi
  done
  failed fetch.log "apt-get source $1 (a deb-src entry: tools/setup-debian.sh as root)"
}

# Upstream version of a Debian version: no epoch, no Debian revision.
upstream() {
  echo "$1" | sed 's/^[0-9]*://; s/-[^-]*$//'
}

# The installed series: PostgreSQL 15, MariaDB 10.11, OpenSSL 3.0.
pg_installed=$(installed_version libpq-dev)
my_installed=$(installed_version libmariadb-dev)
ssl_installed=$(installed_version libssl-dev)
[ -n "$ssl_installed" ] || ssl_installed=$(installed_version openssl)
ssl_series=$(upstream "$ssl_installed" | cut -d. -f1-2).

step "fetching the sources"
pg_version=$(fetch postgresql-15 "$pg_installed" 15.)
my_version=$(fetch mariadb "$my_installed" "$(echo "$my_installed" | cut -d. -f1-2).")
ssl_version=$(fetch openssl "$ssl_installed" "$ssl_series")
dpkg-source -q -x --no-check "postgresql-15_$(upstream "$pg_version")"-*.dsc pg-src > unpack.log 2>&1 ||
  failed unpack.log "unpacking postgresql-15"
dpkg-source -q -x --no-check "openssl_$(upstream "$ssl_version")"-*.dsc ssl-src >> unpack.log 2>&1 ||
  failed unpack.log "unpacking openssl"
# Of the MariaDB source only the Connector/C is needed: that folder of the
# upstream archive, with those of Debian's patches that touch it.
my_upstream=$(upstream "$my_version")
mkdir my-src
tar -xzf "mariadb_$my_upstream.orig.tar.gz" -C my-src --strip-components=1 \
  "mariadb-$my_upstream/libmariadb/" >> unpack.log 2>&1 || failed unpack.log "unpacking mariadb"
tar -xJf "mariadb_$(echo "$my_version" | sed 's/^[0-9]*://').debian.tar.xz" -C my-src >> unpack.log 2>&1 ||
  failed unpack.log "unpacking mariadb's Debian folder"
for patch in $(grep -v '^#' my-src/debian/patches/series 2>/dev/null || true); do
  if grep -q '^+++ [^ ]*libmariadb/' "my-src/debian/patches/$patch"; then
    (cd my-src && patch -p1 < "debian/patches/$patch") >> unpack.log 2>&1 ||
      failed unpack.log "applying $patch"
  fi
done
step_done "fetching and unpacking"

# Compiler options of libpq and libmariadb: source folders mapped to ".",
# so no path of this machine goes into an object.  (OpenSSL names its
# sources relative to its build folder already, and keeps its compiler
# options as a string in the library, so it is built without it.)
map="-ffile-prefix-map=$work=."

step "OpenSSL $ssl_version for Windows (static)"
# The folders compiled in are the Windows ones of OpenSSL's own builds,
# where only an administrator may write (its configuration file is read
# from the first).
ssl_dir="C:/Program Files/Common Files/SSL"
ssl_top="C:/Program Files/OpenSSL"
mkdir ssl-build
(cd ssl-build &&
   CC=$cc AR=$host-ar RANLIB=$host-ranlib RC=$host-windres \
     ../ssl-src/Configure mingw64 no-shared no-tests no-module no-engine no-dso \
     > ../ssl.log 2>&1 &&
   make -j"$jobs" build_libs OPENSSLDIR="$ssl_dir" ENGINESDIR="$ssl_top/lib/engines-3" \
     MODULESDIR="$ssl_top/lib/ossl-modules" >> ../ssl.log 2>&1) || failed ssl.log "building OpenSSL"
# Its headers (the source's and the generated ones) and archives in one
# place, for both libraries.
ssl=$work/ssl-dev
mkdir -p "$ssl/include/openssl" "$ssl/lib"
cp ssl-src/include/openssl/*.h ssl-build/include/openssl/*.h "$ssl/include/openssl/"
cp ssl-build/libssl.a ssl-build/libcrypto.a "$ssl/lib/"
step_done "OpenSSL"

step "libpq $pg_version for Windows"
mkdir pg-build
# pg_service.conf is looked for in PGSYSCONFDIR, else in this folder.
(cd pg-build &&
   ../pg-src/configure --host=$host CC=$cc CFLAGS="-O2 $map" \
     --sysconfdir="C:/Program Files/ketrand/etc" \
     --without-readline --without-zlib --without-icu --with-ssl=openssl \
     CPPFLAGS="-I$ssl/include" LDFLAGS="-L$ssl/lib" > ../pg.log 2>&1) ||
  failed pg.log "configuring libpq"
step_done "libpq configure"
step "libpq $pg_version make"
make -C pg-build/src/interfaces/libpq -j"$jobs" >> pg.log 2>&1 || failed pg.log "building libpq"
cp pg-build/src/interfaces/libpq/libpq.dll "$prefix/bin/"
step_done "libpq make"

step "libmariadb $my_version for Windows"
cmake -S my-src/libmariadb -B my-build -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$map" \
  -DWITH_SSL=OPENSSL -DOPENSSL_USE_STATIC_LIBS=ON -DOPENSSL_ROOT_DIR="$ssl" \
  -DOPENSSL_INCLUDE_DIR="$ssl/include" -DOPENSSL_SSL_LIBRARY="$ssl/lib/libssl.a" \
  -DOPENSSL_CRYPTO_LIBRARY="$ssl/lib/libcrypto.a" -DSSL_EAY="$ssl/lib/libssl.a" \
  -DLIB_EAY="$ssl/lib/libcrypto.a" \
  -DCMAKE_C_STANDARD_LIBRARIES="-lcrypt32 -lws2_32 -luser32 -ladvapi32 -lbcrypt" \
  -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DWITH_EXTERNAL_ZLIB=OFF \
  -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC \
  -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC -DCLIENT_PLUGIN_PVIO_NPIPE=STATIC \
  -DCLIENT_PLUGIN_PVIO_SHMEM=STATIC -DCLIENT_PLUGIN_DIALOG=OFF \
  -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=OFF -DCLIENT_PLUGIN_MYSQL_OLD_PASSWORD=OFF \
  -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF > my.log 2>&1 &&
  cmake --build my-build -j"$jobs" --target libmariadb >> my.log 2>&1 ||
  failed my.log "building libmariadb"
cp my-build/libmariadb/libmariadb.dll "$prefix/bin/"
step_done "libmariadb"

$host-strip "$prefix/bin/libpq.dll" "$prefix/bin/libmariadb.dll"

# The licence texts of what the DLLs hold beyond libpq and Connector/C
# themselves (whose texts the repository's licenses/ keeps): OpenSSL in
# both, zlib in libmariadb.dll.
cp ssl-src/LICENSE.txt "$prefix/licenses/openssl.txt"
cp my-src/libmariadb/external/zlib/LICENSE "$prefix/licenses/zlib.txt"

echo "$stamp" > "$prefix/.done"
