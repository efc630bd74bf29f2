#!/usr/bin/env bash
# Installs the Debian packages corvell builds and runs with. Quick when everything is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang-format ccache
  libavcodec-dev libavformat-dev libavfilter-dev libavutil-dev
  libswscale-dev libswresample-dev libavdevice-dev
  libsdl2-dev libpugixml-dev qt6-base-dev
  qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-microhei
  desktop-file-utils appstream
  man-db parallel
  dpkg-dev lintian bash-completion dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
