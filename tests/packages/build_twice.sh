#!/usr/bin/env bash
# build_twice.sh <name> <generator> <scratch> <configure arguments...>
#
# Builds the project twice, each time in a fresh folder (build/<name>-first
# and build/<name>-second-build: of different lengths, so that no path can
# hide in padding), makes the package with `cpack -G <generator>` in each,
# and fails unless the two are byte for byte the same; a listing of each
# shows where they differ. Prints the path of the first package; logs and
# packages go below <scratch>. Run from the source folder.
set -euo pipefail
name=$1 generator=$2 scratch=$3
shift 3
fail() { echo "build_twice: $*" >&2; exit 1; }

packages=()
for build in "build/$name-first" "build/$name-second-build"; do
  rm -rf "$build"
  cmake "$@" -B "$build" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; fail "configure of $build failed"; }
  cmake --build "$build" -j "$(nproc)" >"$scratch/build.log" 2>&1 ||
    { tail -n 40 "$scratch/build.log" >&2; fail "build in $build failed"; }
  out=$scratch/$(basename "$build")
  (cd "$build" && cpack -G "$generator" -B "$out") >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack in $build failed"; }
  packages+=("$(find "$out" -maxdepth 1 -type f -name 'quorvel*' | head -n1)")
done
if ! cmp "${packages[@]}" >&2; then
  for package in "${packages[@]}"; do
    case "$package" in
      *.deb) dpkg-deb -c "$package" ;;
      *) unzip -lv "$package" ;;
    esac >"$package.contents"
  done
  diff "${packages[0]}.contents" "${packages[1]}.contents" >&2 || true
  fail "two builds of one commit gave different packages"
fi
echo "${packages[0]}"
