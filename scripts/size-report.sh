#!/usr/bin/env bash
# size-report.sh [--top N] [PRESET...]   (presets: win32, win64; default both)
#
# What the toolkit weighs on the first disk: builds the sample product's disk set of each Windows preset and
# prints, each against its budget, the shipped SETUP.EXE (build/<preset>/dist/disk1, sealed), UnInstal.Exe and
# the sample Herdsman.Exe, then the first disk's cost: SETUP.EXE plus UnInstal.Exe as the payload carries it
# (compressed alone with `herdpack lzh encode`). Below each program, where its bytes go: the output sections
# and the N biggest contributors from its link map (default 15), and the N biggest functions and data of its
# own code, which the compiler links whole. Exits with 1 when anything is over its budget.
#
# The budgets (i686, the release build):
#   SETUP.EXE      155,648  147,456 (the sample product's 1,310,000-byte archive and SETUP.EXE share one 1.44 MB
#                           disk of 512-byte clusters), and 8 KiB for the guards of a program that runs elevated
#                           (files made new, the folder's access list, the claim, the launch as the desktop's user):
#                           over the one-disk mark until the C++ exception machinery (about 47 KB) goes;
#   UnInstal.Exe   110,592  108 KiB: 96 KiB, 5 KiB for the stub's list block and its reader, 7 KiB for the same guards;
#   Herdsman.Exe    49,152  48 KiB, a vendor's starting point;
#   first disk     210,944  twice the NSIS stub built on the same machine (92,672 bytes with zlib), 7 KiB for the
#                           stubs' record blocks and their readers, which herdpack build writes into (NSIS's stub
#                           carries its script's header in the same way), and 18 KiB for the guards.
# The x86_64 build, tested under Wine but not shipped, gets the same share of its own size before each program
# was made lean: SETUP.EXE 352,485 against i686's 419,557; UnInstal.Exe 272,384 against 340,992; Herdsman.Exe
# 196,096 against 260,608; the first disk 119,013 + 127,974 against 146,149 + 150,195.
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

# i686 budget, x86_64 size before, i686 size before: the x86_64 budget is the first times the second over the third.
declare -A setup=([budget]=155648 [x64]=352485 [i686]=419557)
declare -A uninstaller=([budget]=110592 [x64]=272384 [i686]=340992)
declare -A sample=([budget]=49152 [x64]=196096 [i686]=260608)
declare -A disk=([budget]=210944 [x64]=$((119013 + 127974)) [i686]=$((146149 + 150195)))
budget() { # budget ARRAY PRESET
  local -n of=$1
  if [[ $2 == win32 ]]; then echo "${of[budget]}"; else echo $((of[budget] * of[x64] / of[i686])); fi
}

status=0
for preset in "${presets[@]}"; do
  build=$root/build/$preset
  programs=$build/product/programs
  [[ -f $build/CMakeCache.txt ]] || cmake --preset "$preset" -S "$root" >/dev/null
  cmake --build "$build" -j 2 --target tapeherdsman >/dev/null
  packed=$(mktemp)
  "$build/host/packer/herdpack" lzh encode "$programs/uninstal_exe/UnInstal.Exe" "$packed" >/dev/null
  python3 - "$preset" "$top" "$(stat -c %s "$packed")" "$(budget disk "$preset")" \
    "$build/dist/disk1/SETUP.EXE" "$build/setup_defaults/SETUP.map" "$(budget setup "$preset")" \
    "$programs/uninstal_exe/UnInstal.Exe" "$programs/uninstal_exe/UnInstal.map" "$(budget uninstaller "$preset")" \
    "$programs/Herdsman.Exe" "$programs/Herdsman.map" "$(budget sample "$preset")" <<'PY' || status=1
import collections, os, re, subprocess, sys

preset, top, packed_uninstaller, disk_budget = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
programs = [(sys.argv[i], sys.argv[i + 1], int(sys.argv[i + 2])) for i in range(5, len(sys.argv), 3)]
over = False


def verdict(size, budget):
    global over
    over |= size > budget
    return f"{budget - size:,} to spare" if size <= budget else f"{size - budget:,} OVER"


def demangle(names):
    result = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True)
    return result.stdout.splitlines()


def breakdown(link_map):
    """Bytes per output section, per contributing object and per symbol of the code linked whole."""
    # GNU ld's map lists each input section as " name address size object", the name on a line of its own when
    # it is long. Archive members keep their archive's name; the compiler's whole-program object gets a
    # temporary name of its own, whose input sections are named after their functions and data.
    sections, objects, own = collections.Counter(), collections.Counter(), collections.Counter()
    output = pending = None
    text = open(link_map).read()
    for line in text[text.index("Linker script and memory map"):].splitlines():
        head = re.match(r"^(\.\S+)", line)
        if head:
            output, pending = head.group(1), None
            continue
        entry = re.match(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if entry and (entry.group(1) or pending) and not line.startswith(" *"):
            size = int(entry.group(2), 16)
            name = entry.group(1) or pending.group(1)
            source = entry.group(3).rsplit("/", 1)[-1].replace("dll stuff", "(base relocations)")
            if size and not output.startswith(".debug"):
                sections[output] += size
                if re.search(r"\.ltrans\d*\.ltrans\.o$", source):
                    source = "(own code, linked whole)"
                    symbol = re.match(r"^\.[a-z]+(?:\.startup|\.unlikely)?[.$](.+)$", name)
                    own[symbol.group(1) if symbol else f"({name})"] += size
                objects[source] += size
            pending = None
            continue
        pending = re.match(r"^ (\.\S+)$", line)
    return sections, objects, own


sizes = {}
for exe, link_map, budget in programs:
    size = os.path.getsize(exe)
    sizes[os.path.basename(exe)] = size
    print(f"{preset}: {os.path.relpath(exe)} {size:,} bytes (budget {budget:,}: {verdict(size, budget)})")
    sections, objects, own = breakdown(link_map)
    print("  sections: " + "  ".join(f"{name} {n:,}" for name, n in sections.most_common()))
    print("  biggest contributors:")
    for name, n in objects.most_common(top):
        print(f"    {n:>9,}  {name}")
    if own:
        print("  biggest of its own code:")
        biggest = own.most_common(top)
        for (_, n), name in zip(biggest, demangle(name for name, _ in biggest)):
            print(f"    {n:>9,}  {name[:110]}")

cost = sizes["SETUP.EXE"] + packed_uninstaller
print(f"{preset}: first disk: SETUP.EXE {sizes['SETUP.EXE']:,} + UnInstal.Exe compressed {packed_uninstaller:,} = "
      f"{cost:,} bytes (budget {disk_budget:,}: {verdict(cost, disk_budget)})")
sys.exit(1 if over else 0)
PY
  rm -f "$packed"
done
exit $status
