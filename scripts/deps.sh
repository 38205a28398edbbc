#!/usr/bin/env bash
# Installs the Debian 12 packages that what is asked for needs, when any is missing:
#   deps.sh demo   build and run Quorrin and quorrin-hostsim
#   deps.sh test   the whole test suite: also the sanitizer, fuzz and install checks
# As root it installs them with apt-get; as anyone else through sudo, which asks
# for the password as usual. Without sudo it names the command to run as root.
set -euo pipefail

demo=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-serialport-dev qt6-svg-dev qtkeychain-qt6-dev libqt6svg6
  qt6-qpa-plugins qt6-translations-l10n libx11-dev
  libtelnet-dev  # the network modem and the tool speak telnet through it
  libicu-dev  # character widths and composition for hosts that write UTF-8 or EUC-JP
  libssh-dev  # the network modem's SSH calls
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-noto-cjk
)
test=(
  "${demo[@]}"
  xvfb xauth  # the whole-program benchmark's display
  desktop-file-utils dpkg-dev  # the install test's desktop-file-validate; dpkg-shlibdeps for the .deb
  libvterm-dev  # the receive benchmark's reference
  clang libclang-rt-14-dev  # the fuzz target (libFuzzer)
  clang-format  # the format check of the sources
  openssh-server  # the SSH tests start their own sshd (never the system's service)
  at-spi2-core python3-pyatspi dbus-daemon  # the program read through AT-SPI on a private bus
  orca speech-dispatcher speech-dispatcher-espeak-ng openbox  # what Orca itself speaks, on a display with a window manager
  lrzsz  # ZMODEM, YMODEM and XMODEM: the program runs it, and the tests play the far end with it
  ncurses-base ncurses-bin  # xterm-256color's terminfo, which the keys are checked against (infocmp, tput)
  less vim-tiny  # programs the SSH tests work in through the terminal, as a user does
  nftables iproute2  # bench_dead_link drops a call's packets in a network of its own
)

[ $# -gt 0 ] || { echo "usage: deps.sh demo|test" >&2; exit 2; }
wanted=()
for what in "$@"; do
  case $what in
    demo) wanted+=("${demo[@]}") ;;
    test) wanted+=("${test[@]}") ;;
    *) echo "deps.sh: unknown set \"$what\" (demo or test)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  [[ " ${missing[*]} " == *" $p "* ]] && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Missing Debian packages: ${missing[*]}" >&2
install=(apt-get install -y -qq --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  "${install[@]}"
  exit 0
fi

if ! command -v sudo >/dev/null; then
  echo "Install them as root, then run this again:" >&2
  echo "  su -c 'apt-get update && ${install[*]}'" >&2
  exit 1
fi
echo "Installing them with sudo (it may ask for your password)." >&2
if ! sudo apt-get update -qq || ! sudo "${install[@]}"; then
  echo "The packages could not be installed. Install them as root, then run this again:" >&2
  echo "  sudo apt-get update && sudo ${install[*]}" >&2
  exit 1
fi
