#!/usr/bin/env bash
# Builds the codec benchmark without sanitizers ($BENCH_BUILD or build/bench) and runs it: decode and encode MB/s, and
# the compressed size against the input and against the classic-style baseline. Extra arguments go to the
# benchmark (for example --benchmark_filter=Encode).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build/bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHERD_SANITIZE=OFF >/dev/null
cmake --build "$build" -j2 --target bench_codec >/dev/null
exec "$build/tests/bench/bench_codec" --benchmark_counters_tabular=true "$@"
