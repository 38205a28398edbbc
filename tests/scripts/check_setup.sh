#!/usr/bin/env bash
# The set-up scripts' decisions, on a copy of them with stand-ins for the
# system's commands first on PATH: which packages they install and how (apt-get
# as root, sudo otherwise), as whom they build, and what they say about a build
# folder that belongs to someone else. Nothing is installed, built or started.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# --- stand-ins; each writes what it was asked to the log, with the user it ran as ---
bin=$work/bin
mkdir -p "$bin"
stand_in() { printf '#!/usr/bin/env bash\n%s\n' "$2" >"$bin/$1"; chmod +x "$bin/$1"; }
log='echo "[uid=$(id -u)] $(basename "$0") $*" >>"$SETUP_LOG"'
stand_in id 'case $1 in -u) echo "$FAKE_UID" ;; -un) echo alice ;; *) exec /usr/bin/id "$@" ;; esac'
stand_in stat '[ "$*" = "-c %U ." ] && [ -n "${FAKE_OWNER:-}" ] && { echo "$FAKE_OWNER"; exit 0; }; exec /usr/bin/stat "$@"'
stand_in dpkg-query 'grep -qx "${@: -1}" "$SETUP_INSTALLED" && printf "install ok installed"'
stand_in apt-get "$log"'
[ "$1" = install ] && [ "$FAKE_UID" -ne 0 ] && { echo "apt-get: not root" >&2; exit 100; }
[ "$1" = install ] && for p in "$@"; do echo "$p" >>"$SETUP_INSTALLED"; done; exit 0'
stand_in sudo "$log"'
[ -n "${SUDO_REFUSES:-}" ] && { echo "alice is not in the sudoers file." >&2; exit 1; }
FAKE_UID=0 exec "$@"'
stand_in runuser "$log"'
shift 3; FAKE_UID=1000 FAKE_OWNER= exec "$@"'
stand_in cmake "$log"'
if [ "$1" = --build ]; then
  mkdir -p "$2/fuzz"
  printf "#!/usr/bin/env bash\n%s\n" "$(cat "$0.started")" >"$2/quorrin"
  cp "$2/quorrin" "$2/fuzz/bplus_fuzz"
  chmod +x "$2/quorrin" "$2/fuzz/bplus_fuzz"
else
  while [ $# -gt 1 ]; do [ "$1" = -B ] && mkdir -p "$2"; shift; done
fi'
echo "$log" >"$bin/cmake.started"
stand_in ctest "$log"
stand_in clang-format "$log"

demo_packages=$(sed -n '/^demo=(/,/^)/p' "$source_dir/scripts/deps.sh" | sed 's/#.*//' | tr -s ' ()' '\n' |
  grep -v -e '^demo=' -e '^$')
test_only=(xvfb clang libclang-rt-14-dev libvterm-dev clang-format)

# A checkout with the scripts; `installed` names the packages already there.
# Runs `command` in it with `FAKE_UID` and the rest of the environment given.
run() {
  local name=$1 installed=$2; shift 2
  checkout=$work/$name
  mkdir -p "$checkout/scripts"
  cp "$source_dir"/scripts/{deps,demo,test,build-user,check-format,fuzz}.sh "$checkout/scripts/"
  printf '%s\n' $installed >"$checkout/installed"
  export SETUP_LOG=$checkout/log SETUP_INSTALLED=$checkout/installed
  : >"$SETUP_LOG"
  status=0
  (cd "$checkout" && PATH="$bin:$PATH" timeout 60 env "$@" </dev/null >"$checkout/out" 2>&1) || status=$?
}

fail() {
  echo "FAIL $1: $2" >&2
  sed 's/^/  log: /' "$SETUP_LOG" >&2
  sed 's/^/  out: /' "$checkout/out" >&2
  failures=$((failures + 1))
}
logged() { grep -qF -- "$1" "$SETUP_LOG"; }

# A user's first demo: sudo installs the two missing packages and nothing the tests need; the demo
# builds the program and the simulator and starts, all as the user.
missing=(libtelnet-dev fonts-noto-cjk)
run user-demo "$(grep -vx -e "${missing[0]}" -e "${missing[1]}" <<<"$demo_packages")" FAKE_UID=1000 bash scripts/demo.sh
[ $status -eq 0 ] || fail user-demo "status $status"
logged "[uid=0] apt-get install -y -qq --no-install-recommends ${missing[*]}" || fail user-demo "no sudo apt-get install"
logged "[uid=1000] sudo apt-get install" || fail user-demo "not installed through sudo"
for p in "${test_only[@]}"; do ! grep -q "install.* $p\b" "$SETUP_LOG" || fail user-demo "installs $p"; done
logged "[uid=1000] cmake --build build/release --target quorrin quorrin-hostsim" || fail user-demo "targets"
logged "[uid=1000] quorrin --demo" || fail user-demo "demo not started"
! logged "] runuser " || fail user-demo "changed user"

# Everything there: no package tool is asked at all.
run ready "$demo_packages" FAKE_UID=1000 bash scripts/demo.sh
[ $status -eq 0 ] && ! logged "] apt-get " && ! logged "] sudo " || fail ready "status $status or asked for packages"

# A user whom sudo refuses is told the command to run as root, and nothing is built.
run refused "" FAKE_UID=1000 SUDO_REFUSES=1 bash scripts/demo.sh
[ $status -ne 0 ] || fail refused "went on"
grep -qF "sudo apt-get update && sudo apt-get install" "$checkout/out" || fail refused "no command named"
! logged "] cmake " || fail refused "built"

# Started through sudo in the user's checkout: root installs, then the build and the demo are the user's.
run through-sudo "" FAKE_UID=0 FAKE_OWNER=alice SUDO_USER=alice bash scripts/demo.sh --port COM2=sim
[ $status -eq 0 ] || fail through-sudo "status $status"
logged "[uid=0] apt-get install -y -qq --no-install-recommends cmake" || fail through-sudo "root did not install"
! logged "] sudo " || fail through-sudo "asked sudo as root"
logged "[uid=0] runuser -u alice -- bash $checkout/scripts/demo.sh --port COM2=sim" || fail through-sudo "no runuser"
! logged "[uid=0] cmake" || fail through-sudo "built as root"
logged "[uid=1000] quorrin --demo --port COM2=sim" || fail through-sudo "demo not started as the user"

# Root in a checkout of its own, no terminal: apt-get installs the tests' packages; root builds.
# (The checkout's owner is faked too: the copy made here belongs to whoever runs this test.)
run ci "" FAKE_UID=0 FAKE_OWNER=root CI=true bash scripts/test.sh
[ $status -eq 0 ] || fail ci "status $status"
for p in "${test_only[@]}"; do grep -q "\[uid=0\] apt-get install.* $p\b" "$SETUP_LOG" || fail ci "$p not installed"; done
! logged "] sudo " && ! logged "] runuser " || fail ci "changed user"
logged "[uid=0] ctest --test-dir build/sanitize" || fail ci "suite not run"
logged "] clang-format --dry-run" || fail ci "format not checked"

# A build folder that an earlier run as root left: explained, with the commands that mend it.
for dir in build build/release/CMakeFiles; do
  run "foreign-${dir//\//-}" "$demo_packages" FAKE_UID=4242 bash -c "mkdir -p $dir && bash scripts/demo.sh"
  [ $status -ne 0 ] || fail "foreign $dir" "went on"
  grep -qF "sudo chown -R alice: $checkout/build" "$checkout/out" || fail "foreign $dir" "not explained"
  ! logged "] cmake " || fail "foreign $dir" "built"
done

[ $failures -eq 0 ] || exit 1
echo "setup scripts: all cases passed"
