#!/usr/bin/env bash
# Builds the codec benchmark without sanitizers ($BENCH_BUILD or build/bench) and runs it.
#
# With arguments, they go to the benchmark itself (for example --benchmark_filter=Encode, or
# --benchmark_format=json for other scripts). Without, it prints a report in sections, one table per section with a
# row per corpus file (the corpus is listed in tests/bench/bench_codec.cpp); speeds are medians of 3 runs in CPU time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build/bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHERD_SANITIZE=OFF >/dev/null
cmake --build "$build" -j2 --target bench_codec >/dev/null
bench=$build/tests/bench/bench_codec
[[ $# -gt 0 ]] && exec "$bench" --benchmark_counters_tabular=true "$@"

json=$(mktemp)
trap 'rm -f "$json"' EXIT
# Runs the benchmarks that match $1, three times each, into $json.
run() {
  "$bench" --benchmark_filter="$1" --benchmark_repetitions=3 --benchmark_min_time=0.2 \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$json"
}

# The encoder: each level's compressed size against the classic-style baseline's (the goal: at most 0.96 on
# programs and text), and its speed against the baseline's (the goal at the default level, best: at least 1.0).
echo "== encoder: size and speed against the classic-style baseline"
run '^Encode/'
python3 - "$json" <<'PY'
import json, sys
rows = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") != "median" or "MB/s" not in b:
        continue
    _, who, corpus = b["run_name"].split("/")
    rows.setdefault(corpus, {})[who] = b
print(f"{'corpus':<12} {'classic':>9} {'fast/cl':>8} {'best/cl':>8} {'classic MB/s':>13} {'fast speed':>11} {'best speed':>11}")
for corpus, r in rows.items():
    if len(r) < 3:
        continue
    classic = r["classic"]
    size = lambda who: r[who]["size"] / classic["size"]
    speed = lambda who: r[who]["MB/s"] / classic["MB/s"]
    print(f"{corpus:<12} {classic['size']:>9.0f} {size('fast'):>8.3f} {size('best'):>8.3f} "
          f"{classic['MB/s'] / 1e6:>13.1f} {speed('fast'):>10.2f}x {speed('best'):>10.2f}x")
PY

# --- Whole-process decoding: herdpack lzh decode and extract against the classic-style decoder
# program, as scripts/bench-decode-process.sh times them.
echo
echo "== decoding as whole processes: herdpack against the classic-style decoder program"
BENCH_BUILD=$build "$root/scripts/bench-decode-process.sh"
