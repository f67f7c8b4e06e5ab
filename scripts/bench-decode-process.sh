#!/usr/bin/env bash
# Decoding as whole processes: `herdpack lzh decode` on four files of the codec benchmark's corpus, and
# `herdpack extract` on a product made of that corpus, against the classic-style decoder as a program of its own
# (tests/bench/classic_decode.cpp: stdio, one byte at a time, as the 1988 program ran) on the same stream.
# Prints per corpus file the median CPU time (user + system, which a shared machine disturbs far less than
# the wall clock) of each program over $RUNS runs (default 21, alternating), and the speed ratio, classic time
# over herdpack's: 1.00 or more means herdpack is at least as fast. Builds as scripts/bench-codec.sh does
# ($BENCH_BUILD or build/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build/bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHERD_SANITIZE=OFF >/dev/null
cmake --build "$build" -j2 --target herdpack classic_decode >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$build/packer/herdpack" "$build/tests/bench/classic_decode" "$work" "${RUNS:-21}" <<'PY'
import os, random, statistics, struct, subprocess, sys

herdpack, classic, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def path(name):
    return os.path.join(work, name)

def joined(name, sources):
    with open(path(name), "wb") as out:
        for source in sources:
            with open(source, "rb") as f:
                out.write(f.read())
    return path(name)

# Four files of the codec benchmark's corpus (tests/bench/bench_codec.cpp; random from another generator, same seed).
licences = [f"/usr/share/common-licenses/{n}" for n in ("Apache-2.0", "Artistic", "BSD", "CC0-1.0", "GFDL-1.2",
            "GFDL-1.3", "GPL-1", "GPL-2", "GPL-3", "LGPL-2", "LGPL-2.1", "LGPL-3", "MPL-1.1", "MPL-2.0")]
wine = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/"
corpus = {
    "licences": joined("licences", licences),
    "linux-exe": joined("linux-exe", ["/usr/bin/x86_64-w64-mingw32-objcopy"]),
    "windows-exe": joined("windows-exe", [wine + "reg.exe", wine + "wineboot.exe"]),
}
with open(path("random"), "wb") as f:
    f.write(random.Random(1988).randbytes(1 << 20))
corpus["random"] = path("random")

def check(command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)

def cpu_seconds(command):
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"bench-decode-process.sh: {' '.join(command)} failed")
    return usage.ru_utime + usage.ru_stime

def same(a, b, size):
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read(size) == y.read(size)

def compare(label, size, ours, baseline, ours_output, baseline_output, original):
    # Both must produce the original bytes (the classic program may write a final copy's overrun behind them).
    check(ours)
    check(baseline)
    if not (same(ours_output, original, size + 1) and same(baseline_output, original, size)):
        sys.exit(f"bench-decode-process.sh: {label} does not decode to its file")
    times = {"ours": [], "classic": []}
    for _ in range(runs):
        times["ours"].append(cpu_seconds(ours))
        times["classic"].append(cpu_seconds(baseline))
    mine, theirs = statistics.median(times["ours"]), statistics.median(times["classic"])
    print(f"{label:<22} {size:>9} {mine * 1000:>12.1f} {theirs * 1000:>12.1f} {theirs / mine:>6.2f}")

print(f"whole-process CPU time, medians of {runs} runs")
print(f"{'corpus':<22} {'bytes':>9} {'herdpack ms':>12} {'classic ms':>12} {'ratio':>6}")
for name, source in corpus.items():
    size = os.path.getsize(source)
    stream = path(name + ".lzh")
    check([herdpack, "lzh", "encode", source, stream])
    compare(f"decode {name}", size,
            [herdpack, "lzh", "decode", "--size", str(size), stream, path("ours.out")],
            [classic, "--size", str(size), stream, path("classic.out")],
            path("ours.out"), path("classic.out"), source)

# A large product: every corpus file but the random one, packed and sealed onto the smallest setup program that
# herdpack accepts. extract joins, decodes and splits it; the classic program decodes the joined archive.
with open(path("product.toml"), "w") as f:
    f.write('[main]\nsource = "linux-exe"\n[[file]]\nname = "WINDOWS.EXE"\nsource = "windows-exe"\n'
            '[[file]]\nname = "LICENCES.TXT"\nsource = "licences"\n')
check([herdpack, "pack", path("product.toml"), "-o", path("pack")])
image = bytearray(0x400)
image[0:2] = b"MZ"
struct.pack_into("<I", image, 0x3C, 0x40)
image[0x40:0x44] = b"PE\0\0"
image[0x46] = 1  # one section, no optional header
image[0x58:0x5D] = b".text"
struct.pack_into("<II", image, 0x58 + 16, 0x200, 0x200)  # its raw size and position
os.makedirs(path("disk1"))
with open(path("disk1/SETUP.EXE"), "wb") as f:
    f.write(image)
check([herdpack, "seal", "--unchecked", path("disk1/SETUP.EXE"), path("pack/catalogue.trailer")])
volumes = [path("pack/" + v) for v in open(path("pack/volumes.txt")).read().split()]
archive = joined("product.lzh", volumes)
for disk, volume in enumerate(volumes, 1):
    os.makedirs(path(f"disk{disk}"), exist_ok=True)
    os.replace(volume, path(f"disk{disk}/" + os.path.basename(volume)))
payload = joined("product.payload", [corpus["linux-exe"], corpus["windows-exe"], corpus["licences"]])
size = os.path.getsize(payload)
extract = [herdpack, "extract", path("disk1/SETUP.EXE"), "-d", path("extracted")]
check(extract)
extracted = joined("extracted.payload", [path("extracted/" + n) for n in ("Herdsman.Exe", "WINDOWS.EXE", "LICENCES.TXT")])
compare("extract product", size, extract, [classic, "--size", str(size), archive, path("classic.out")],
        extracted, path("classic.out"), payload)
PY
