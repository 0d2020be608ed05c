#!/usr/bin/env bash
# Differential decoding against libpng with its checks off: the benchmark
# corpus when it is cached (scripts/bench fetches it), generated images of
# every type otherwise, each file and a dozen damaged copies of it (bits
# flipped in IDAT, filter bytes changed, the stream cut short, IHDR fields
# changed; every CRC right). Bounded by QUORVEL_DIFFERENTIAL_SECONDS of CPU
# time (default 90); prints the case count and the CPU time. A file that
# decodes to other pixels than libpng's fails the stage and is kept in
# fuzz/artifacts/differential/, to be added to tests/hostile/crashers/.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

program=${QUORVEL_TEST_DIR:-build/default/tests}/png/png_png_differential_test
if [ ! -x "$program" ]; then
  echo "53-differential: $program is missing; build the default preset first" >&2
  exit 1
fi
cache=${QUORVEL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-bench}
if [ -d "$cache/corpus" ]; then
  export QUORVEL_DIFFERENTIAL_CORPUS=$cache/corpus
else
  echo "53-differential: no benchmark corpus in $cache; generated images only"
fi
export QUORVEL_DIFFERENTIAL_SECONDS=${QUORVEL_DIFFERENTIAL_SECONDS:-90}
export QUORVEL_DIFFERENTIAL_FINDINGS=$root/fuzz/artifacts/differential
"$program" --gtest_brief=1 | grep -v '^Running main()' || {
  echo "53-differential: differences kept in $QUORVEL_DIFFERENTIAL_FINDINGS" >&2
  exit 1
}
