#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 and libFuzzer (ASan and UBSan on) and runs each for a while.
#   scripts/fuzz.sh [SECONDS-PER-TARGET] [TARGET...]      (default 60 seconds, every tests/fuzz/fuzz_*.cpp)
# New inputs go to the build folder's working corpus; the checked-in corpus in tests/fuzz/corpus/<target>/ is
# only read. To keep a finding, minimise it and copy it there by hand. Build folder: $FUZZ_BUILD or build/fuzz.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=${FUZZ_BUILD:-$root/build/fuzz}
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for f in "$root"/tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHERD_SANITIZE=ON -DHERD_LIBFUZZER=ON \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"

for t in "${targets[@]}"; do
  work=$build/corpus/$t
  mkdir -p "$work"
  echo "== $t: ${seconds}s" >&2
  (cd "$build" && "$build/tests/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
     -print_final_stats=1 "$work" "$root/tests/fuzz/corpus/$t" 2>&1 | grep -E "^(stat::|#[0-9]+ *DONE|==|SUMMARY|INFO: Seed)" || true)
  # A crash leaves crash-*/timeout-*/leak-* files in the build folder and a non-zero status above.
  ls "$build"/crash-* "$build"/timeout-* "$build"/leak-* 2>/dev/null && exit 1
  echo "   working corpus: $(find "$work" -type f | wc -l) inputs" >&2
done
