# Every libFuzzer target for a bounded time (QUORVEL_FUZZ_SECONDS, default
# 30 s each) on its committed corpus and the PNG suite, in a scratch folder.
# Any finding fails the stage.
set -euo pipefail
exec scripts/fuzz --scratch "${QUORVEL_FUZZ_SECONDS:-30}"
