#!/usr/bin/env bash
# size-report.sh [--top N] [PRESET...]   (presets: win32, win64; default both)
#
# What the shipped SETUP.EXE weighs: builds the sample product's disk set of each Windows preset, prints the
# size of build/<preset>/dist/disk1/SETUP.EXE (sealed, as shipped) against its budget, then where the bytes go:
# the output sections and the N biggest contributing objects (default 15), from the setup program's link map.
# Exits with 1 when a setup program exceeds its budget.
#
# The budget: the sample product's 1,310,000-byte archive and SETUP.EXE share one 1.44 MB disk of 512-byte
# clusters, which leaves 147,456 bytes for the release (i686) program. The x86_64 build, tested under Wine
# but not shipped, gets the same share of its size before the shrinking: 352,485 bytes then, against the
# i686 program's 419,557.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
top=15
presets=()
while (($#)); do
  case $1 in
    --top) top=${2:?--top needs a number}; shift 2 ;;
    win32 | win64) presets+=("$1"); shift ;;
    *) echo "size-report.sh: unknown argument '$1' (use --top N, win32, win64)" >&2; exit 2 ;;
  esac
done
((${#presets[@]})) || presets=(win32 win64)

declare -A budget=([win32]=147456 [win64]=$((147456 * 352485 / 419557)))
status=0
for preset in "${presets[@]}"; do
  build=$root/build/$preset
  [[ -f $build/CMakeCache.txt ]] || cmake --preset "$preset" -S "$root" >/dev/null
  cmake --build "$build" -j 2 --target tapeherdsman >/dev/null
  python3 - "$preset" "$build/dist/disk1/SETUP.EXE" "$build/product/tapeherdsman_setup/SETUP.map" \
    "${budget[$preset]}" "$top" <<'PY' || status=1
import collections, os, re, sys

preset, exe, link_map, budget, top = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
size = os.path.getsize(exe)
verdict = f"{budget - size:,} to spare" if size <= budget else f"{size - budget:,} OVER"
print(f"{preset}: {os.path.relpath(exe)} {size:,} bytes (budget {budget:,}: {verdict})")

# GNU ld's map lists each input section as " name address size object", the name on a line of its own when
# it is long. Sum them per output section and per object (archive members keep their archive's name).
sections, objects = collections.Counter(), collections.Counter()
output = None
pending = None
text = open(link_map).read()
for line in text[text.index("Linker script and memory map"):].splitlines():
    head = re.match(r"^(\.\S+)", line)
    if head:
        output, pending = head.group(1), None
        continue
    entry = re.match(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
    if entry and (entry.group(1) or pending) and not line.startswith(" *"):
        size_of = int(entry.group(2), 16)
        if size_of and not output.startswith(".debug"):
            sections[output] += size_of
            objects[entry.group(3).rsplit("/", 1)[-1].replace("dll stuff", "(base relocations)")] += size_of
        pending = None
        continue
    pending = re.match(r"^ (\.\S+)$", line)
print("  sections: " + "  ".join(f"{name} {n:,}" for name, n in sections.most_common()))
print(f"  biggest contributors:")
for name, n in objects.most_common(top):
    print(f"    {n:>9,}  {name}")
sys.exit(0 if size <= budget else 1)
PY
done
exit $status
