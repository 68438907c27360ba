#!/usr/bin/env bash
# Builds the command line qhkj.exe and its tests for 64-bit Windows on Debian 12 with mingw-w64,
# then runs the tests under wine. Everything lands in build-windows/:
#   sysroot/  the Windows libraries (GoogleTest, SQLite, libxml2, CLI11, nlohmann/json, zlib users), built once
#   src/      their Debian source packages
#   host/     make_detail_db and pack_zip for this machine (the build runs them to make payloads) and
#             the Linux qhkj that the Windows one is compared with
#   the rest  the cross build itself (CMake preset windows-cross)
# Each stage prints how long it took. Options:
#   --no-tests   build only
#   -jN          parallel jobs (default 2)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-windows"
sysroot="$out/sysroot"
srcdir="$out/src"
host="x86_64-w64-mingw32"
jobs=2
runTests=1
for arg in "$@"; do
  case "$arg" in
    --no-tests) runTests=0 ;;
    -j*) jobs="${arg#-j}" ;;
    *) echo "build-windows.sh: unknown option $arg" >&2; exit 64 ;;
  esac
done
mkdir -p "$sysroot" "$srcdir"

stageStart=0
stage() { stageStart=$(date +%s); echo "== $*"; }
stageEnd() { echo "== $1: $(( $(date +%s) - stageStart )) s"; }

# --- The cross compiler, wine and the source packages' tools ---------------------------------------
stage "tools"
# The Linux packages first: the native build of the host tools needs them.
source "$root/scripts/setup.sh"
qhkj_install_missing
need=()
command -v "$host-g++-posix" >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v "$host-widl" >/dev/null || need+=(mingw-w64-tools)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64 wine)
[ -f "/usr/$host/lib/libz.a" ] || need+=(libz-mingw-w64-dev)
command -v dpkg-source >/dev/null || need+=(dpkg-dev)
command -v tclsh >/dev/null || need+=(tcl)
command -v sqlite3 >/dev/null || need+=(sqlite3) # the comparison with Linux reads databases as SQL
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi
# apt-get source needs deb-src entries; Debian 12 lists its sources in deb822 form.
if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/debian-src.sources
  else # the one-line form of older installations
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/debian-src.list
  fi
  apt-get update -qq
fi
stageEnd tools

toolchain="$root/cmake/mingw-w64.cmake"
# ccache where it is installed (development machines); CI builds without.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
crossCmake() {
  nice -n 10 cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQHKJ_WINDOWS_SYSROOT="$sysroot" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sysroot" "${launcher[@]}" "$@"
}
# Unpacks a Debian source package once and prints its folder.
debianSource() {
  local package="$1"
  if ! compgen -G "$srcdir/$package-*/" >/dev/null; then
    # A security update's source can be missing from the mirror: then the release's own.
    (cd "$srcdir" && { apt-get source -qq "$package" >/dev/null || apt-get source -qq "$package/bookworm" >/dev/null; })
  fi
  compgen -G "$srcdir/$package-*/" | head -n1
}
writePc() { # name version libs [requires]
  mkdir -p "$sysroot/lib/pkgconfig"
  cat > "$sysroot/lib/pkgconfig/$1.pc" <<EOF
prefix=$sysroot
Name: $1
Description: $1 for Windows (build-windows.sh)
Version: $2
Requires.private: ${4:-}
Libs: -L\${prefix}/lib $3
Cflags: -I\${prefix}/include
EOF
}

# --- GoogleTest ----------------------------------------------------------------------------------
stage "googletest"
if [ ! -f "$sysroot/lib/libgtest.a" ]; then
  crossCmake -S /usr/src/googletest -B "$out/deps/googletest" -DBUILD_GMOCK=OFF
  nice -n 10 ninja -C "$out/deps/googletest" -j"$jobs" install
fi
stageEnd googletest

# --- SQLite: the amalgamation made from Debian's source, compiled as one file ---------------------
stage "sqlite"
if [ ! -f "$sysroot/lib/libsqlite3.a" ]; then
  dir="$(debianSource sqlite3)"
  if [ ! -f "$dir/sqlite3.c" ]; then
    (cd "$dir" && ./configure -q >/dev/null && nice -n 10 make -s sqlite3.c >/dev/null)
  fi
  mkdir -p "$out/deps/sqlite" "$sysroot/include" "$sysroot/lib"
  nice -n 10 "$host-gcc-posix" -O2 -c "$dir/sqlite3.c" -o "$out/deps/sqlite/sqlite3.o" \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -DSQLITE_DEFAULT_FOREIGN_KEYS=0
  "$host-ar" rcs "$sysroot/lib/libsqlite3.a" "$out/deps/sqlite/sqlite3.o"
  cp "$dir/sqlite3.h" "$dir/sqlite3ext.h" "$sysroot/include/"
  writePc sqlite3 "$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$dir/sqlite3.h")" -lsqlite3
fi
stageEnd sqlite

# --- libxml2: without iconv (the program registers its own GBK handler), zlib, lzma or Python ------
stage "libxml2"
if [ ! -f "$sysroot/lib/libxml2.a" ] && [ ! -f "$sysroot/lib/libxml2s.a" ]; then
  dir="$(debianSource libxml2)"
  # Its CMake build: the autotools one wants automake again after Debian's patches.
  crossCmake -S "$dir" -B "$out/deps/libxml2" -DBUILD_SHARED_LIBS=OFF -DLIBXML2_WITH_ICONV=OFF \
    -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF \
    -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF \
    -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF >/dev/null
  nice -n 10 ninja -C "$out/deps/libxml2" -j"$jobs" install >/dev/null
fi
stageEnd libxml2

# --- CLI11 and nlohmann/json: headers only, the same for every target ------------------------------
stage "headers"
if [ ! -d "$sysroot/include/CLI" ]; then
  cp -r /usr/include/CLI "$sysroot/include/"
  mkdir -p "$sysroot/share/cmake"
  cp -r /usr/share/cmake/CLI11 "$sysroot/share/cmake/"
fi
[ -d "$sysroot/include/nlohmann" ] || cp -r /usr/include/nlohmann "$sysroot/include/"
stageEnd headers

# --- libxlsxwriter (the spreadsheet export), with mingw's zlib ------------------------------------
stage "xlsxwriter"
if [ ! -f "$sysroot/lib/libxlsxwriter.a" ]; then
  dir="$(debianSource libxlsxwriter)"
  crossCmake -S "$dir" -B "$out/deps/xlsxwriter" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DUSE_NO_MD5=ON  # its own MD5 clashes with libcrypto's in one static program; only images use it
  nice -n 10 ninja -C "$out/deps/xlsxwriter" -j"$jobs" install
  writePc xlsxwriter 1 "-lxlsxwriter -lz"
fi
stageEnd xlsxwriter

# --- libcrypto of OpenSSL (SHA-256 of whole files in the comparison) -------------------------------
stage "openssl"
if [ ! -f "$sysroot/lib64/libcrypto.a" ] && [ ! -f "$sysroot/lib/libcrypto.a" ]; then
  dir="$(debianSource openssl)"
  (cd "$dir" &&
    ./Configure mingw64 no-shared no-tests --cross-compile-prefix="$host-" \
      --prefix="$sysroot" --libdir=lib >/dev/null &&
    nice -n 10 make -s -j"$jobs" build_libs >/dev/null &&
    make -s install_dev >/dev/null)
fi
stageEnd openssl

# --- make_detail_db, pack_zip and qhkj for this machine -----------------------------------------
stage "host tools"
nice -n 10 cmake -S "$root" -B "$out/host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQHKJ_GUI=OFF \
  -DQHKJ_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
nice -n 10 ninja -C "$out/host" -j"$jobs" make_detail_db pack_zip qhkj
stageEnd "host tools"

# --- The cross build ------------------------------------------------------------------------------
stage "configure"
(cd "$root" && nice -n 10 cmake --preset windows-cross "${launcher[@]}" >/dev/null)
stageEnd configure

stage "build"
nice -n 10 ninja -C "$out" -j"$jobs"
stageEnd build

[ "$runTests" -eq 1 ] || exit 0

# --- The tests under wine, in a prefix of their own -----------------------------------------------
stage "wine prefix"
export WINEPREFIX="$out/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
# The first start makes the prefix. Its server goes after a moment (-w waits for that); a
# persistent one (-p) then stays up for every test until the end, warmed up by one more start.
wine cmd /c exit >/dev/null 2>&1
wineserver -w
wineserver -p
trap 'wineserver -k || true' EXIT
wine cmd /c exit >/dev/null 2>&1
stageEnd "wine prefix"

stage "tests"
status=0
nice -n 10 ctest --test-dir "$out" -j"$jobs" --output-on-failure || status=$?
stageEnd tests
exit "$status"
