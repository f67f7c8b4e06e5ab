#!/usr/bin/env bash
# bench-build.sh [win32|win64]: a vendor's rebuild of the sample product's disk set, `herdpack build` from the
# preset's stubs, against Debian's makensis building an installer of the same files with LZMA (solid), the
# compression a vendor picks for the smallest download. Prints the median CPU time (user + system) of each over
# $RUNS runs (default 7, alternating) and the ratio, makensis over herdpack: 1.00 or more means herdpack build is at
# least as fast. Needs the preset's stubs and Herdsman.Exe (it builds them) and makensis (Debian's nsis).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-win32}
build=$root/build/$preset
command -v makensis >/dev/null || { echo "bench-build.sh: makensis is missing (apt-get install nsis)" >&2; exit 1; }
[[ -f $build/CMakeCache.txt ]] || cmake --preset "$preset" -S "$root" >/dev/null
cmake --build "$build" -j2 --target setup_defaults uninstal_exe herdsman_exe herd_host_tools >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

programs=$build/product/programs
files=$root/product/files
cp "$programs/Herdsman.Exe" "$programs/uninstal_exe/UnInstal.Exe" "$work/"
{
    echo 'Unicode false'
    echo 'SetCompressor /SOLID lzma'
    echo "OutFile \"$work/nsis-setup.exe\""
    echo 'InstallDir "$PROGRAMFILES\TapeHerdsman"'
    echo 'RequestExecutionLevel admin'
    echo 'Section'
    echo '  SetOutPath $INSTDIR'
    echo "  File \"$work/Herdsman.Exe\""
    echo "  File \"$work/UnInstal.Exe\""
    for name in $(ls "$files"); do echo "  File \"$files/$name\""; done
    echo 'SectionEnd'
} >"$work/sample.nsi"

python3 - "$build/host/packer/herdpack" "$root/product/TapeHerdsman.toml" "$build/setup_defaults/SETUP.EXE" \
    "$programs/uninstal_exe/UnInstal.Exe" "$programs/Herdsman.Exe" "$work" "${RUNS:-7}" <<'PY'
import os, resource, statistics, subprocess, sys

herdpack, product, setup_stub, uninstaller_stub, main, work, runs = sys.argv[1:8]
runs = int(runs)
herdpack_build = [herdpack, "build", product, "--out", os.path.join(work, "dist"), "--setup-stub", setup_stub,
                  "--uninstaller-stub", uninstaller_stub, "--file", "Herdsman.Exe=" + main]
nsis = ["makensis", "-V1", os.path.join(work, "sample.nsi")]

def cpu(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

times = {"herdpack build": [], "makensis (LZMA)": []}
for _ in range(runs):
    times["herdpack build"].append(cpu(herdpack_build))
    times["makensis (LZMA)"].append(cpu(nsis))
ours = statistics.median(times["herdpack build"])
theirs = statistics.median(times["makensis (LZMA)"])
sizes = {"herdpack build": sum(os.path.getsize(os.path.join(root, name)) for root, _, names in
                               os.walk(os.path.join(work, "dist")) for name in names),
         "makensis (LZMA)": os.path.getsize(os.path.join(work, "nsis-setup.exe"))}
for name, values in times.items():
    print(f"{name:16} median {statistics.median(values):.3f} s CPU over {runs} runs, {sizes[name]:,} bytes shipped")
print(f"ratio makensis / herdpack build: {theirs / ours:.2f}x")
PY
