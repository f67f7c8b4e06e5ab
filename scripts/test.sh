#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the three presets, runs the native unit tests (under
# AddressSanitizer and UBSan) and the Windows tests and end-to-end scenarios under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in native win64 win32; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset" -j 2
done

echo "== test native"
ctest --preset native
echo "== test win64 (under Wine)"
ctest --preset win64
echo "== test win32 (the release build, under the 32-bit-capable Wine)"
ctest --preset win32
