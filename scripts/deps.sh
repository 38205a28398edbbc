#!/usr/bin/env bash
# Installs the Debian 12 packages Quorrin builds, runs and tests with, when any is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-serialport-dev qt6-svg-dev qtkeychain-qt6-dev libqt6svg6
  qt6-qpa-plugins qt6-translations-l10n libx11-dev
  libtelnet-dev  # the network modem and the tool speak telnet through it
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-noto-cjk
  xvfb xauth
  desktop-file-utils dpkg-dev  # the install test's desktop-file-validate; dpkg-shlibdeps for the .deb
  libvterm-dev  # the receive benchmark's reference
  clang libclang-rt-14-dev  # the fuzz target (libFuzzer)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Run this script as root, or: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
