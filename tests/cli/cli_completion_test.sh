#!/usr/bin/env bash
# The bash completion script: options, option values, and inputs (PNG files
# in any case and folders, nothing else).
#   cli_completion_test.sh COMPLETION_SCRIPT
set -euo pipefail
# shellcheck source=/dev/null
source "$1"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir folder
touch a.png B.PNG notes.txt

complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quorvel_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

expect() {
  local got
  got=$(complete_line "${@:2}")
  if [ "$got" != "$1" ]; then
    echo "completing '${*:2}': got '$got', expected '$1'"
    exit 1
  fi
}

expect "--files-from= --filter= " quorvel-cli --fil
expect "--recursive --resize= " quorvel-cli --re
expect "anisotropy-hq bilinear " quorvel-cli --filter ""
expect "anisotropy-hq " quorvel-cli --filter=an
expect "folder " quorvel-cli -o ""
expect "B.PNG a.png folder " quorvel-cli ""
expect "a.png " quorvel-cli -q a
[ "$(complete -p quorvel-cli)" = "complete -F _quorvel_cli quorvel-cli" ]
echo "completion ok"
