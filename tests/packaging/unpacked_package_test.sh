#!/usr/bin/env bash
# Builds the package with cpack, unpacks it with dpkg-deb and runs the unpacked programs outside the
# source and build trees, so that a file the install leaves out fails here.
#   unpacked_package_test.sh BUILD_DIR SOURCE_DIR APPSTREAM_ID VERSION
set -euo pipefail
build=$1 source=$2 id=$3 version=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

QHKJ_DEB_COMPRESSION=gzip cpack -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack"; }
debs=("$tmp"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $tmp/out: ${debs[*]}"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = qhkj-tool ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
dpkg-deb -f "$deb" Depends | grep -q 'fonts-noto-cjk' || fail "Depends lacks fonts-noto-cjk"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends lacks the shared library dependencies"

root=$tmp/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr

for file in \
  bin/qhkj bin/qhkj-tool share/qhkj/installed \
  "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" share/mime/packages/qhkj-tool.xml \
  share/man/man1/qhkj.1.gz share/man/man1/qhkj-tool.1.gz share/bash-completion/completions/qhkj \
  share/doc/qhkj-tool/copyright share/doc/qhkj-tool/changelog.gz; do
  [ -s "$usr/$file" ] || fail "missing or empty: /usr/$file"
done
for size in 16 24 32 48 64 128 256; do
  for icon in "apps/$id.png" mimetypes/application-x-qpx-bsx.png; do
    png=$usr/share/icons/hicolor/${size}x${size}/$icon
    file -b "$png" | grep -q "PNG image data, $size x $size," || fail "$png is not a ${size}x$size PNG"
  done
done
file -b "$usr/bin/qhkj" | grep -q ', stripped' || fail "qhkj is not stripped"
gzip -t "$usr/share/man/man1/qhkj.1.gz" || fail "manual page is not gzipped"

# A clean user and a working folder outside both trees; no library path from the build.
mkdir -p "$tmp/home" "$tmp/work"
cd "$tmp/work"
run() {
  env -i PATH=/usr/bin:/bin HOME="$tmp/home" LANG=C.UTF-8 "$@"
}

[ "$(run "$usr/bin/qhkj" --version)" = "${version%.0}" ] || fail "qhkj --version"
run "$usr/bin/qhkj" validate "$source/examples/sample.bsx" >"$tmp/validate.log" 2>&1 ||
  { cat "$tmp/validate.log" >&2; fail "qhkj validate"; }

title=$(run QT_QPA_PLATFORM=offscreen QHKJ_EXIT_AFTER_SHOW=1 "$usr/bin/qhkj-tool" 2>"$tmp/tool.log") ||
  { cat "$tmp/tool.log" >&2; fail "qhkj-tool did not show its window"; }
[ -n "$title" ] || fail "qhkj-tool showed no window title"

# The window program writes its working files (the busy cursor at least) into the user's program
# folder, never next to itself.
[ "$(ls "$usr/bin")" = "$(printf 'qhkj\nqhkj-tool')" ] || fail "files written into bin: $(ls "$usr/bin")"
[ -n "$(ls -A "$tmp/home/.local/share/qhkj/program")" ] || fail "nothing in the per-user program folder"

desktop-file-validate "$usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
echo "package ok: $(basename "$deb")"
