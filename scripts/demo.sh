#!/usr/bin/env bash
# demo.sh [--x86_64]: builds the setup program with the sample product and shows it. By default the release
# build (the i686 SETUP.EXE, preset win32, build/win32); --x86_64 takes the x86_64 one (preset win64).
# With a display ($DISPLAY set) it starts dist/disk1/SETUP.EXE there, in a private Wine prefix, for you to
# click through. Without one it walks through the installation on a private virtual screen and saves a
# screenshot of every step as PNG in build/<preset>/screenshots/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=win32
case ${1:-} in
    "") ;;
    --x86_64) preset=win64 ;;
    *) echo "usage: demo.sh [--x86_64]" >&2; exit 2 ;;
esac
build=${HERD_DEMO_BUILD:-$root/build/$preset} # another folder for trying the demo beside a working build
log=$build/demo-build.log

"$root/scripts/install-deps.sh"

echo "demo: building the $preset preset (log: ${log#$root/})"
mkdir -p "$build"
if ! { cmake --preset "$preset" -S "$root" -B "$build" && cmake --build "$build" -j2; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "demo: the build failed; see ${log#$root/}" >&2
    exit 1
fi

setup=$build/dist/disk1/SETUP.EXE
[[ -f $setup ]] || { echo "demo: $setup was not built" >&2; exit 1; }

if [[ -n ${DISPLAY:-} ]]; then
    echo "demo: starting SETUP.EXE on $DISPLAY (a private Wine prefix, removed afterwards)"
    code=0
    HERD_USE_DISPLAY=1 HERD_TIMEOUT=86400 "$root/scripts/wine-run.sh" "$setup" || code=$?
    echo "demo: SETUP.EXE ended with exit code $code"
    exit 0
fi

shots=$build/screenshots
rm -rf "$shots" && mkdir -p "$shots/bmp"
echo "demo: no display; walking through the installation on a virtual 1024x768 screen"
status=0
HERD_SCREEN=1024x768x24 HERD_TIMEOUT=900 "$root/scripts/wine-run.sh" "$build/tests/e2e/walkthrough.exe" \
    "$build/dist/disk1" "$shots/bmp" || status=$?
for bmp in "$shots"/bmp/*.bmp; do
    [[ -e $bmp ]] || continue
    convert "$bmp" "$shots/$(basename "${bmp%.bmp}").png"
done
rm -rf "$shots/bmp"
count=$(find "$shots" -name '*.png' | wc -l)
echo "demo: $count screenshots in ${shots#$root/}/"
exit "$status"
