#!/usr/bin/env bash
# bench-demo-build.sh [win32|win64]: the build step of scripts/demo.sh (configure, then only the stubs, the sample
# program, the host herdpack and the walk) against a build of the whole preset, each in a fresh folder of its own
# one after the other, on this machine in the same hour. Prints both wall-clock times and the ratio, the demo's
# over the whole build's (the demo's goal: at most a third). Uses build/bench-demo-*/ and removes them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-win32}
demo=$root/build/bench-demo-step
whole=$root/build/bench-demo-whole
rm -rf "$demo" "$whole"
trap 'rm -rf "$demo" "$whole"' EXIT

# The demo's own list of targets, read from the script so that the two cannot drift apart.
read -r -a targets < <(sed -n 's/^targets=(\(.*\))$/\1/p' "$root/scripts/demo.sh")
((${#targets[@]})) || { echo "bench-demo-build.sh: no targets=(...) line in scripts/demo.sh" >&2; exit 1; }

timed() { # timed SECONDS-VARIABLE COMMAND...
    local -n seconds=$1
    shift
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    seconds=$(python3 -c "print(f'{$EPOCHREALTIME - $start:.0f}')")
}
timed demo_seconds bash -c "cmake --preset $preset -S '$root' -B '$demo' && cmake --build '$demo' -j2 --target ${targets[*]}"
timed whole_seconds bash -c "cmake --preset $preset -S '$root' -B '$whole' && cmake --build '$whole' -j2"
echo "demo build step ($preset: ${targets[*]}): $demo_seconds s"
echo "whole $preset preset:                $whole_seconds s"
python3 -c "print(f'ratio demo / whole: {$demo_seconds / $whole_seconds:.2f}')"
