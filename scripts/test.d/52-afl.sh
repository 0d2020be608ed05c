#!/usr/bin/env bash
# A second fuzzing engine beside libFuzzer: AFL++ on the whole road (the
# fuzz_png_road target, built with afl-clang-fast and ASan + UBSan) for a
# bounded time, QUORVEL_AFL_SECONDS (default 60), from the committed seeds
# and the PNG suite, in a scratch folder. A crash or a hang fails the stage;
# the inputs that show it are kept in fuzz/artifacts/afl/, to be added to
# tests/hostile/crashers/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
seconds=${QUORVEL_AFL_SECONDS:-60}

if ! command -v afl-fuzz >/dev/null || ! command -v afl-clang-fast++ >/dev/null; then
  echo "52-afl: AFL++ is not installed (scripts/deps installs it)" >&2
  exit 1
fi

build=$root/build/afl
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=afl-clang-fast -DCMAKE_CXX_COMPILER=afl-clang-fast++ \
  "-DCMAKE_CXX_FLAGS=-fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all" \
  "-DCMAKE_C_FLAGS=-fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all" \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_QT=OFF -DQUORVEL_BUILD_FUZZ=ON >/dev/null
# -fsanitize=fuzzer at the link gives the target AFL++'s own driver.
AFL_QUIET=1 cmake --build "$build" -j "$(nproc)" --target fuzz_png_road >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seeds"
cp "$root"/fuzz/corpus/fuzz_png_road/* "$work/seeds/"
shared=${QUORVEL_SHARED_DIR:-$root/../shared}
if [ -d "$shared/pngsuite" ]; then
  # The suite's small files; AFL++ spends its time best on small seeds.
  find "$shared/pngsuite" -name '*.png' -size -4k -exec cp {} "$work/seeds/" \;
fi

status=0
AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 \
  AFL_SKIP_CRASHES=1 AFL_NO_STARTUP_CALIBRATION=1 \
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:symbolize=0:allocator_may_return_null=1 \
  UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1 \
  afl-fuzz -V "$seconds" -m none -t 5000 -x "$root/fuzz/png.dict" -i "$work/seeds" \
  -o "$work/out" -- "$build/fuzz/fuzz_png_road" >"$work/afl.log" 2>&1 || status=$?

stats=$work/out/default/fuzzer_stats
if [ ! -f "$stats" ]; then
  echo "52-afl: afl-fuzz did not run (exit $status)" >&2
  tail -n 30 "$work/afl.log" >&2
  exit 1
fi
value() { sed -n "s/^$1 *: *//p" "$stats"; }
crashes=$(find "$work/out/default/crashes" -type f -name 'id:*' | wc -l)
hangs=$(find "$work/out/default/hangs" -type f -name 'id:*' | wc -l)
echo "52-afl: fuzz_png_road $seconds s: $(value execs_done) executions, $(value corpus_count) paths," \
  "crashes $crashes, hangs $hangs"
if [ "$crashes" -ne 0 ] || [ "$hangs" -ne 0 ]; then
  mkdir -p "$root/fuzz/artifacts/afl"
  cp "$work"/out/default/crashes/id:* "$work"/out/default/hangs/id:* "$root/fuzz/artifacts/afl/" \
    2>/dev/null || true
  echo "52-afl: inputs kept in fuzz/artifacts/afl/" >&2
  exit 1
fi
