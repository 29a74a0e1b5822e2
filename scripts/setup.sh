#!/usr/bin/env bash
# Installs what building and testing upsfw needs on Debian 12, where it is missing.
set -euo pipefail

# The tests draw the window with DejaVu alone (tests/data/fontconfig/fonts.conf); its condensed
# faces, which the window asks for, are in fonts-dejavu-extra.
# lintian, dpkg-dev and desktop-file-utils check the Debian package and the desktop entry.
# QEMU, the distribution's kernel, a static busybox and udev make the guest of the tests on
# real serial drivers (tests/vm/); the tests boot that kernel in QEMU.
# The core parses command lines with CLI11, writes JSON with nlohmann-json and hashes files with
# OpenSSL's libcrypto; only the window's views need Qt.
# The Windows programs are cross-built with MinGW-w64 (scripts/build-windows) and tested under
# Wine, headless: wine64 is Wine itself, wine its launcher (wine, wineserver, wineboot on the
# PATH), fonts-wine its own fonts (Tahoma, and Marlett for the buttons of the frames it draws).
# The Windows window is driven on Xvfb with xdotool (pointer and keys through XTEST); its tests
# read the screen with Xlib (libx11-dev).
# NSIS (makensis) makes the Windows installer and zip the plain zip beside it
# (packaging/windows/).
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl1-mesa-dev libgtest-dev libgmock-dev
          libcli11-dev nlohmann-json3-dev libssl-dev
          srecord xvfb xauth fonts-dejavu-core fonts-dejavu-extra clang libclang-rt-14-dev
          dpkg-dev lintian desktop-file-utils
          qemu-system-x86 linux-image-amd64 busybox-static udev
          g++-mingw-w64-x86-64-posix wine64 wine fonts-wine xdotool libx11-dev nsis zip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "upsfw: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
