#!/usr/bin/env bash
# Decoding speed of our decoder against the classic-style baseline, both through the adapter-shaped procedures
# of the codec benchmark: MB/s of each and their ratio per corpus file (medians of 3 runs). Builds as
# scripts/bench-codec.sh does ($BENCH_BUILD or build/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$root/scripts/bench-codec.sh" --benchmark_filter='Decode/(ours|classic-procs)/' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$json"
python3 - "$json" <<'PY'
import json, sys
rates = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") != "median" or "MB/s" not in b:
        continue
    _, who, corpus = b["run_name"].split("/")
    rates.setdefault(corpus, {})[who] = b["MB/s"] / 1e6
print(f"{'corpus':<12} {'ours MB/s':>10} {'classic MB/s':>13} {'ratio':>6}")
for corpus, r in rates.items():
    if "ours" in r and "classic-procs" in r:
        print(f"{corpus:<12} {r['ours']:>10.1f} {r['classic-procs']:>13.1f} {r['ours'] / r['classic-procs']:>6.2f}")
PY
