#!/usr/bin/env bash
# The README's recipe for spreading a tree over several machines, run
# through GNU parallel on this machine alone (":" is the local login): the
# outputs must be the very files one process writes.
#   cli_parallel_test.sh QUORVEL_CLI PNGSUITE_FOLDER
set -euo pipefail
cli=$1
suite=$2
if ! command -v parallel >/dev/null 2>&1; then
  echo "GNU parallel is not installed (scripts/deps installs it)"
  exit 77
fi
if [ ! -d "$suite" ]; then
  echo "the PNG suite is not at $suite"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A tree of RGBA files (and a few other types, for --all-types) whose names
# hold spaces, quotes and a line break, in folders of several depths.
mkdir -p "src/units/heavy tanks" "src/fx" "src/ui/it's/deep"
n=0
for f in "$suite"/bas*6a*.png "$suite"/bas*2c*.png "$suite"/bas*3p*.png; do
  case $((n % 4)) in
    0) dir="src/units/heavy tanks" ;;
    1) dir="src/fx" ;;
    2) dir="src/ui/it's/deep" ;;
    *) dir="src" ;;
  esac
  cp "$f" "$dir/$n $(basename "$f")"
  n=$((n + 1))
done
cp "$suite/basn6a08.png" "src/fx/line
break.png"

find src -name '*.png' -print0 |
  "$cli" --files-from - -0 --output-dir one --all-types --quiet

find src -name '*.png' -print0 |
  parallel --will-cite --pipe --recend '\0' -N 5 --sshlogin 3/: --workdir "$PWD" \
    "$cli" --files-from - -0 --output-dir many --all-types --quiet

count=$(find one -type f -print0 | tr -dc '\0' | wc -c)
if [ "$count" -ne $((n + 1)) ]; then
  echo "one process wrote $count files, not $((n + 1))"
  exit 1
fi
diff -r one many
echo "$count files, the same from one process and from GNU parallel"
