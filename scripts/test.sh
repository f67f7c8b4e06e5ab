#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the three presets, runs the native unit tests (under
# AddressSanitizer and UBSan) and the Windows tests and end-to-end scenarios under Wine, against the x86_64 build
# and against the release i686 build; then checks the shipped programs' sizes and the first disk's cost against
# their budgets, and that a second build is byte for byte the same. Every step runs even when an earlier one
# failed; the script fails when any did.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in native win64 win32; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset" -j 2
done

# wine-run.sh records here every start that Wine gave up before the program ran (and repeated once).
export HERD_START_FAILURES=$PWD/build/wine-start-failures.log
rm -f "$HERD_START_FAILURES"

failed=()
# step KIND NAME DETAIL COMMAND...: runs one step and says how long it took; a failed step is named at the end.
step() {
  local title="$1 $2" name=$2 detail=$3 start=$SECONDS; shift 3
  echo "== $title$detail"
  "$@" || failed+=("$name")
  echo "== $title took $((SECONDS - start)) s"
}
# The portable core includes nothing of the Win32 layer (docs/architecture.md).
step check includes "" scripts/check-includes.sh
step test native " (unit tests)" ctest --preset native
step test win64 " (x86_64 build, under Wine)" ctest --preset win64
step test win32 " (the release i686 build, under the 32-bit-capable Wine)" ctest --preset win32

# What ships: the setup program, the uninstaller, the sample program and the first disk's cost within their
# budgets, and a second clean build of each Windows preset byte for byte the same as the first.
step check size "" scripts/size-report.sh --top 5 win32 win64
step check reproducible "" scripts/check-reproducible.sh --against-build win32 win64

echo "== Wine starts given up before the program ran, and repeated: $(cat "$HERD_START_FAILURES" 2>/dev/null | wc -l)"
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "== failed: ${failed[*]}"
  exit 1
fi
