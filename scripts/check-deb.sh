#!/usr/bin/env bash
# Builds the .deb, installs it on this machine, starts the installed program as
# an ordinary user and checks that it made its per-user folder; then removes
# the package again. Needs root (it installs a package): not for CI.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "check-deb.sh installs a package: run it as root" >&2; exit 1; }
build=${BUILD_DIR:-build-deb}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQUORRIN_TESTS=OFF >/dev/null
cmake --build "$build" --target quorrin quorrin-hostsim
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/quorrin_*.deb | head -n 1)
echo "== package $deb"
dpkg-deb --field "$deb" Package Version Section Maintainer Depends
dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '/$'

user_home=$(mktemp -d)
cleanup() {
  dpkg -s quorrin >/dev/null 2>&1 && apt-get remove -y -qq quorrin >/dev/null
  rm -rf "$user_home"
}
trap cleanup EXIT

echo "== install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null
test -x /usr/bin/quorrin
test -f /usr/share/quorrin/help/quorrin23.html
test -f /usr/share/applications/quorrin.desktop

echo "== start as nobody, HOME=$user_home"
chown nobody "$user_home"
status=0
timeout 5 setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i HOME="$user_home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen /usr/bin/quorrin || status=$?
# The program keeps running until closed; the timeout ending it (124) is the expected way out.
[ "$status" -eq 124 ] || { echo "quorrin ended by itself with status $status" >&2; exit 1; }
for folder in UP DOWN LOG; do
  test -d "$user_home/.local/share/quorrin/$folder" || { echo "missing per-user folder $folder" >&2; exit 1; }
done
ls -l "$user_home/.local/share/quorrin"

echo "== remove"
apt-get remove -y -qq quorrin >/dev/null
! test -e /usr/bin/quorrin
echo "check-deb: OK"
