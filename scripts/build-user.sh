# Sourced by the scripts that build: the build folders must stay the user's,
# since files a build run as root leaves there stop the user's next build.

# When root runs the calling script in a checkout that belongs to another user
# (through sudo or su), runs it again as that user: the packages are installed
# by then, and the build and the program started from it are the user's.
# Usage: run_as_checkout_owner SCRIPT [ARGS...]
run_as_checkout_owner() {
  [ "$(id -u)" -eq 0 ] || return 0
  local owner
  owner=$(stat -c %U .)
  [ "$owner" != root ] || return 0
  if [ "$owner" = UNKNOWN ]; then
    echo "$PWD belongs to user id $(stat -c %u .), who has no name here: run this script as that user." >&2
    exit 1
  fi
  echo "Going on as $owner, who owns $PWD, so that the build stays theirs." >&2
  exec runuser -u "$owner" -- bash "$@"
}

# Stops with an explanation when the build folder `dir` (or build/ itself)
# holds something of another user, as an earlier run as root leaves it: the
# build could not write there.
# Usage: check_build_folder DIR
check_build_folder() {
  local dir=$1 me foreign=
  me=$(id -u)
  [ "$me" -ne 0 ] || return 0
  [ -e build ] && foreign=$(find build -maxdepth 0 ! -user "$me" -print 2>/dev/null || true)
  [ -z "$foreign" ] && [ -e "$dir" ] && foreign=$(find "$dir" ! -user "$me" -print -quit 2>/dev/null || true)
  [ -n "$foreign" ] || return 0
  cat >&2 <<MESSAGE
$foreign belongs to $(stat -c %U "$foreign"), not to you: an earlier run of a
script as root left it, and the build cannot write there. Give the build
folder back to yourself:
  sudo chown -R $(id -un): $PWD/build
or remove it (it holds only what the builds made):
  sudo rm -rf $PWD/build
then run this script again as yourself. It asks for sudo by itself when it
has packages to install.
MESSAGE
  exit 1
}
