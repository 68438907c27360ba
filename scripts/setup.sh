#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need (only the missing ones),
# then configures and builds. Sourced by ./run and ./test.
set -euo pipefail

QHKJ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QHKJ_BUILD="${QHKJ_BUILD_DIR:-$QHKJ_ROOT/build}"

qhkj_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libqscintilla2-qt6-dev
  libsqlite3-dev libxml2-dev libxml2-utils nlohmann-json3-dev libcups2-dev libcairo2-dev libpango1.0-dev poppler-utils libssl-dev
  libxlsxwriter-dev unzip libcli11-dev libzip-dev
  libgtest-dev libgmock-dev
  fp-utils
  clang libclang-rt-dev
  fonts-noto-cjk
  groff-base man-db
  dpkg-dev file lintian appstream desktop-file-utils
)

qhkj_install_missing() {
  local missing=()
  local p
  for p in "${qhkj_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "安装缺少的软件包: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# QHKJ_CMAKE_ARGS: further cache settings, e.g. -DQHKJ_WERROR=ON (CI).
qhkj_build() {
  local extra=()
  read -r -a extra <<<"${QHKJ_CMAKE_ARGS:-}"
  if [ ! -f "$QHKJ_BUILD/build.ninja" ] || ((${#extra[@]})); then
    cmake -S "$QHKJ_ROOT" -B "$QHKJ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
  fi
  cmake --build "$QHKJ_BUILD" -j "$(nproc)"
}
