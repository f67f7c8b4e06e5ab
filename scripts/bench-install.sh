#!/usr/bin/env bash
# bench-install.sh [WIN64_BUILD_DIR] [--against OTHER_WIN64_BUILD_DIR]
#
# Times the installation proper under Wine for a payload whose joined archive is exactly 1,310,000 bytes
# (the size the default configuration counts as 100 %), phase by phase: volume assembly, decoding, split and
# commit. Next to them it measures the floor of decoding here, one queue drain per compressed byte and nothing
# else, and prints the ratio of the decoding phase to that floor.
#
# --against times the bench_install.exe of another build (an older commit's, say) on the same payload in the
# same run, and prints the ratio of the two installations' times.
#
# The payload is incompressible data from a fixed seed, sized so that the encoder's stream is exactly
# 1,310,000 bytes. Needs the win64 build (default build/win64) with its host herdpack and bench_install.exe.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/win64
other=""
while (($#)); do
  case $1 in
    --against) other=${2:?--against needs a build folder}; shift 2 ;;
    *) build=$1; shift ;;
  esac
done
herdpack=$build/host/packer/herdpack
program=$build/tests/e2e/bench_install.exe
target=1310000
for file in "$herdpack" "$program" ${other:+"$other/tests/e2e/bench_install.exe"}; do
  [[ -e $file ]] || { echo "bench-install.sh: $file is missing (build the win64 preset first)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/herd-bench-install.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Random bytes from a fixed seed; the first n of them, followed by z zero bytes, form the payload.
python3 -c "import random; open('$work/random.bin','wb').write(random.Random(1310000).randbytes($target))"
# A pack holds at least one file besides the main program: a short text follows the main one.
printf 'The installation benchmark payload.\r\n' > "$work/note.txt"
encoded_size() { # n z
  head -c "$1" "$work/random.bin" > "$work/payload.bin"
  if (($2 > 0)); then head -c "$2" /dev/zero >> "$work/payload.bin"; fi
  cat "$work/payload.bin" "$work/note.txt" > "$work/joined.bin"
  "$herdpack" lzh encode "$work/joined.bin" "$work/joined.lzh" >/dev/null
  stat -c %s "$work/joined.lzh"
}
# Random data grows a little when encoded: find the longest prefix whose stream is not above the target,
# then pad with zero bytes, which cost a few bits each, until the stream is exactly the target.
low=$((target * 9 / 10)); high=$target
while ((low < high)); do
  mid=$(((low + high + 1) / 2))
  if (($(encoded_size "$mid" 0) <= target)); then low=$mid; else high=$((mid - 1)); fi
done
found=""
for ((n = low; n > low - 64; n--)); do
  for ((z = 0; z <= 256; z++)); do
    size=$(encoded_size "$n" "$z")
    if ((size == target)); then found="$n $z"; break; fi
    if ((size > target)); then break; fi
  done
  [[ -n $found ]] && break
done
[[ -n $found ]] || { echo "bench-install.sh: no payload encodes to exactly $target bytes" >&2; exit 1; }
read -r n z <<<"$found"
encoded_size "$n" "$z" >/dev/null

cat > "$work/bench.toml" <<TOML
[pack]
disk_capacity = 1457664
[main]
source = "payload.bin"
[[file]]
name = "NOTE.TXT"
source = "note.txt"
TOML
"$herdpack" pack "$work/bench.toml" -o "$work/pack" >/dev/null
archive=$(stat -c %s "$work/pack/Herdsman.001")
((archive == target)) || { echo "bench-install.sh: the packed archive is $archive bytes, not $target" >&2; exit 1; }

echo "payload: $((n + z)) bytes ($n random, $z zero), archive: $archive bytes"
# bench NAME PROGRAM: seals the program with the pack's trailer beside the volume, runs it, prints its figures and
# leaves the installation's total in $work/NAME.total (the sum of the phases: older programs print no total).
bench() {
  local name=$1 disk=$work/$1
  mkdir -p "$disk"
  cp "$2" "$disk/BENCH.EXE"
  "$herdpack" seal --unchecked "$disk/BENCH.EXE" "$work/pack/catalogue.trailer" >/dev/null
  cp "$work/pack/Herdsman.001" "$disk/"
  echo "== $name: $2"
  HERD_TIMEOUT=${HERD_TIMEOUT:-1800} "$root/scripts/wine-run.sh" "$disk/BENCH.EXE" 'C:\bench-dest' | tr -d '\r' |
    tee "$work/$name.out"
  awk '$1 ~ /^(assembly|decoding|split|commit)_s$/ { total += $2 } END { printf "%.3f", total }' \
    "$work/$name.out" >"$work/$name.total"
}
bench this "$program"
if [[ -n $other ]]; then
  bench other "$other/tests/e2e/bench_install.exe"
  echo "== installation: this $(cat "$work/this.total") s, other $(cat "$work/other.total") s, ratio" \
    "$(awk -v a="$(cat "$work/this.total")" -v b="$(cat "$work/other.total")" 'BEGIN { printf "%.3f", a / b }')"
fi
