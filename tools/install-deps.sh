#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root).
set -euo pipefail
# g++-mingw-w64-x86-64: the Windows syntax check of tools/run-tests.sh.
# xvfb, openbox: the screen test measures real title bars on an X server of
# its own under a window manager (Qt's xcb platform comes with libqt6gui6).
# ninja-build and lld: the builds of tools/run-tests.sh, sooner.
pkgs=(cmake g++ make qt6-base-dev qt6-serialport-dev qcoro-qt6-dev libgl-dev fonts-dejavu-core poppler-utils
  g++-mingw-w64-x86-64 xvfb openbox ninja-build lld)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
