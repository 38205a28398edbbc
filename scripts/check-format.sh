#!/usr/bin/env bash
# Fails, naming the files, when a C++ source of the repository differs from what
# clang-format makes of it with the repository's .clang-format. `-i` formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t sources < <(find bench fuzz sim src tests tools -name '*.cpp' -o -name '*.h' | sort)
fi
if [ "${1:-}" = "-i" ]; then
  clang-format -i "${sources[@]}"
  exit 0
fi
mapfile -t unformatted < <(clang-format --dry-run "${sources[@]}" 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "Not formatted as .clang-format says (scripts/check-format.sh -i formats them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "All ${#sources[@]} C++ sources are formatted."
