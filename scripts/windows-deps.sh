#!/usr/bin/env bash
# Cross-builds the third-party libraries of the Windows build, once, from
# Debian's own source packages (apt-get source, bookworm), with MinGW-w64, as
# static libraries where the library allows it. They land in a cache outside
# the repository keyed by the source versions:
#   /var/cache/vellora-windows/<key>    (VELLORA_WINDOWS_DEPS overrides the folder)
# and /var/cache/vellora-windows/current points at the last complete one.
# A second run with the cache present takes seconds. Quiet unless a step
# fails; prints the prefix on its last line. As root (it adds a deb-src line).
# Usage: bash scripts/windows-deps.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cache_root=${VELLORA_WINDOWS_CACHE:-/var/cache/vellora-windows}
host=x86_64-w64-mingw32
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
jobs=${VELLORA_WINDOWS_JOBS:-2}
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix

# Source package names in Debian, in build order (a library after the ones it uses).
SOURCES=(zlib bzip2 xz-utils libzstd libarchive openssl curl fmtlib nlohmann-json3 cpp-httplib googletest icu)

complete() { [ -f "$1/.complete" ]; }

if [ -n "${VELLORA_WINDOWS_DEPS:-}" ] && complete "$VELLORA_WINDOWS_DEPS"; then
  echo "$VELLORA_WINDOWS_DEPS"
  exit 0
fi

command -v $CXX >/dev/null || { echo "windows-deps: $CXX is missing (apt-get install g++-mingw-w64-x86-64-posix)" >&2; exit 1; }

# The source indices of the machine's own mirror, once.
# Every version the indices know, newest first: a mirror may lack the newest
# one's files (a security suite without sources), so fetching tries each.
source_versions() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -Vru | tr '\n' ' '
}
source_version() { source_versions "$1" | cut -d' ' -f1; }
if [ -z "$(source_version zlib)" ]; then
  list=/etc/apt/sources.list.d/vellora-deb-src.list
  # The same key as the binary lines, or apt refuses the pair.
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  opts=""
  [ -f "$keyring" ] && opts="[signed-by=$keyring] "
  bash "$repo/scripts/debian-sources.sh" bookworm | sed "s|^|deb-src $opts|" >"$list.tmp"
  mv "$list.tmp" "$list"
  # Where the machine keeps /dev/null from the _apt user, its sandbox cannot verify.
  if ! apt-get update -qq -o APT::Sandbox::User=root >/dev/null; then
    rm -f "$list"
    echo "windows-deps: apt-get update failed with the deb-src lines; removed $list" >&2
    exit 1
  fi
  [ -n "$(source_version zlib)" ] || { echo "windows-deps: no Debian source packages after adding $list" >&2; exit 1; }
fi

declare -A version
versions=""
for s in "${SOURCES[@]}"; do
  version[$s]=$(source_versions "$s")
  [ -n "${version[$s]}" ] || { echo "windows-deps: Debian has no source package $s" >&2; exit 1; }
  versions+="$s=${version[$s]// /,} "
done
key=$(printf '%s' "$versions" | sha256sum | cut -c1-16)
prefix=${VELLORA_WINDOWS_DEPS:-$cache_root/$key}
if complete "$prefix"; then
  [ -n "${VELLORA_WINDOWS_DEPS:-}" ] || ln -sfn "$key" "$cache_root/current"
  echo "$prefix"
  exit 0
fi

work=$prefix.work
mkdir -p "$prefix/lib" "$prefix/include" "$prefix/.stamps" "$work/logs"
logs=$work/logs

# Runs one named step with its output in a log; on failure, the log's tail.
step() {
  local name=$1; shift
  [ -f "$prefix/.stamps/$name" ] && return 0
  # Not in an "if": errexit must hold inside the step.
  local rc
  set +e
  ( set -e; "$@" ) >"$logs/$name.log" 2>&1
  rc=$?
  set -e
  if [ $rc -ne 0 ]; then
    echo "windows-deps: step '$name' failed; the end of $logs/$name.log:" >&2
    tail -n 40 "$logs/$name.log" >&2
    exit 1
  fi
  touch "$prefix/.stamps/$name"
}

# The unpacked Debian source (with Debian's patches) of one package.
src_dir() { echo "$work/src/$1"; }
fetch() {
  local s=$1 dir
  dir=$(src_dir "$s")
  rm -rf "$dir" "$work/dl-$s"
  mkdir -p "$work/dl-$s"
  local v fetched=""
  for v in ${version[$s]}; do
    if (cd "$work/dl-$s" && apt-get source -qq -o APT::Sandbox::User=root "$s=$v"); then
      fetched=$v
      break
    fi
    rm -rf "${work:?}/dl-$s"/*
  done
  [ -n "$fetched" ] || { echo "no version of $s could be fetched"; return 1; }
  mkdir -p "$work/src"
  mv "$(find "$work/dl-$s" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$dir"
  rm -rf "$work/dl-$s"
  echo "$s=$fetched" >"$prefix/.stamps/version-$s"
}

cmake_build() {  # SOURCE_DIR BUILD_DIR TARGET [cmake options...]
  local src=$1 build=$2 target=$3; shift 3
  nice -n 10 cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELLORA_WINDOWS_DEPS="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  nice -n 10 cmake --build "$build" -j "$jobs" --target "$target"
}

autotools_env() {
  export CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
}

build_zlib() {
  cd "$(src_dir zlib)"
  # Debian's source leaves out zlib's win32 makefiles: the library is its C files.
  local o=()
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    nice -n 10 $CC -O2 -c $f.c -o $f.o
    o+=($f.o)
  done
  $AR rcs "$prefix/lib/libz.a" "${o[@]}"
  cp zlib.h zconf.h "$prefix/include/"
}

build_bzip2() {
  cd "$(src_dir bzip2)"
  local o=()
  for f in blocksort huffman crctable randtable compress decompress bzlib; do
    nice -n 10 $CC -O2 -D_FILE_OFFSET_BITS=64 -c $f.c -o $f.o
    o+=($f.o)
  done
  $AR rcs "$prefix/lib/libbz2.a" "${o[@]}"
  cp bzlib.h "$prefix/include/"
}

build_xz() {
  cd "$(src_dir xz-utils)"
  [ -x configure ] || autoreconf -fi
  nice -n 10 ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
    --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links \
    --disable-scripts --disable-doc --disable-nls
  nice -n 10 make -j "$jobs" -C src/liblzma
  make -C src/liblzma install
}

build_zstd() {
  cd "$(src_dir libzstd)"
  nice -n 10 make -C lib -j "$jobs" libzstd.a CC=$CC AR=$AR ZSTD_LEGACY_SUPPORT=0
  cp lib/libzstd.a "$prefix/lib/"
  cp lib/zstd.h lib/zdict.h lib/zstd_errors.h "$prefix/include/"
}

build_libarchive() {
  local src
  src=$(src_dir libarchive)
  cmake_build "$src" "$work/build-libarchive" archive_static \
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_INSTALL=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_CNG=ON -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_LZ4=OFF \
    -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF \
    -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON -DENABLE_ZSTD=ON \
    -DCMAKE_C_FLAGS="-DLZMA_API_STATIC -D_WIN32_WINNT=0x0A00"
  cp "$work/build-libarchive/libarchive/libarchive_static.a" "$prefix/lib/libarchive.a"
  cp "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" "$prefix/include/"
}

build_openssl() {
  cd "$(src_dir openssl)"
  nice -n 10 ./Configure mingw64 no-shared no-tests no-module no-engine \
    --cross-compile-prefix=$host- --prefix="$prefix" --libdir=lib \
    CC=gcc-posix AR=gcc-ar-posix RANLIB=gcc-ranlib-posix
  nice -n 10 make -j "$jobs" build_libs
  make install_dev
}

build_curl() {
  cd "$(src_dir curl)"
  autotools_env
  [ -x configure ] || autoreconf -fi
  nice -n 10 ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
    --with-schannel --without-openssl --with-zlib="$prefix" --without-brotli --without-zstd \
    --without-libpsl --without-libidn2 --without-nghttp2 --without-librtmp --without-libssh2 \
    --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet --disable-tftp \
    --disable-pop3 --disable-imap --disable-smtp --disable-gopher --disable-mqtt --disable-smb \
    --disable-manual
  nice -n 10 make -j "$jobs" -C lib
  make -C lib install
  make -C include install
}

build_fmt() {
  cmake_build "$(src_dir fmtlib)" "$work/build-fmt" install -DFMT_TEST=OFF -DFMT_DOC=OFF
}

build_json() {
  cmake_build "$(src_dir nlohmann-json3)" "$work/build-json" install -DJSON_BuildTests=OFF
}

build_httplib() {
  cp "$(src_dir cpp-httplib)/httplib.h" "$prefix/include/"
}

build_gtest() {
  cmake_build "$(src_dir googletest)" "$work/build-gtest" install -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# ICU: a cross-build starts from a native build of the same source
# (--with-cross-build), whose tools would make the data. The common library
# and the stub data library need none of them, so the native side is only
# configured, with the two files the cross configure reads from it.
build_icu() {
  local src native=$work/build-icu-native cross=$work/build-icu-cross
  src=$(src_dir icu)
  [ -d "$src/source" ] && src=$src/source
  mkdir -p "$native" "$cross"
  (cd "$native" && CC=gcc CXX=g++ AR=ar RANLIB=ranlib nice -n 10 "$src/configure" \
     --disable-extras --disable-tests --disable-samples --disable-icuio --disable-layoutex \
   && make config/icucross.mk config/icucross.inc)
  cd "$cross"
  nice -n 10 "$src/configure" --host=$host --with-cross-build="$native" \
    --enable-static --disable-shared --disable-extras --disable-tests --disable-samples \
    --disable-tools --disable-icuio --disable-layoutex --with-data-packaging=static
  mkdir -p lib  # made by the top-level make, which is not run
  nice -n 10 make -j "$jobs" -C stubdata
  nice -n 10 make -j "$jobs" -C common
  mkdir -p "$prefix/include/unicode"
  cp "$src"/common/unicode/*.h "$prefix/include/unicode/"
  cp lib/libsicuuc.a "$prefix/lib/libicuuc.a"
  cp stubdata/libsicudt.a "$prefix/lib/libicudata.a" 2>/dev/null || cp lib/libsicudt.a "$prefix/lib/libicudata.a"
}

for s in "${SOURCES[@]}"; do
  step "fetch-$s" fetch "$s"
done
step zlib build_zlib
step bzip2 build_bzip2
step xz build_xz
step zstd build_zstd
step libarchive build_libarchive
step openssl build_openssl
step curl build_curl
step fmt build_fmt
step nlohmann-json build_json
step cpp-httplib build_httplib
step googletest build_gtest
step icu build_icu

cat "$prefix"/.stamps/version-* >"$prefix/versions.txt"
touch "$prefix/.complete"
rm -rf "$work"
[ -n "${VELLORA_WINDOWS_DEPS:-}" ] || ln -sfn "$key" "$cache_root/current"
echo "$prefix"
