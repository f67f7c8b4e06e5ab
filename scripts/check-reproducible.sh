#!/usr/bin/env bash
# check-reproducible.sh [--against-build] [PRESET...]   (presets: win32, win64; default both)
#
# Proves that two clean builds of the same sources ship the same bytes: builds the sample product's disk set
# twice per Windows preset, from empty build folders of different names (build/repro/<preset>-a and -b), and
# compares byte for byte what ships and what it is made of: dist/ (the sealed SETUP.EXE and the volumes), the
# unsealed setup program, the catalogue trailer and the generated configuration source. The second build
# runs without the compiler cache, so that at least one of the two really compiles everything.
# With --against-build the first of the two is the preset's own build folder (build/<preset>, already built, as
# scripts/test.sh leaves it), so one more build suffices.
# Exits with 1 and names the files that differ; the folders are removed when the builds agree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
presets=()
against_build=0
for arg in "$@"; do
  case $arg in
    win32 | win64) presets+=("$arg") ;;
    --against-build) against_build=1 ;;
    *) echo "check-reproducible.sh: unknown argument '$arg' (use --against-build, win32, win64)" >&2; exit 2 ;;
  esac
done
((${#presets[@]})) || presets=(win32 win64)

# What ships and its ingredients, relative to a build folder.
shipped() {
  (cd "$1" && find dist -type f && ls setup_defaults/SETUP.EXE product/programs/uninstal_exe/UnInstal.Exe \
    product/tapeherdsman-pack/catalogue.trailer product/tapeherdsman-pack/SETUP.EXE) | sort
}

start=$SECONDS
status=0
for preset in "${presets[@]}"; do
  a=$root/build/repro/$preset-a
  b=$root/build/repro/$preset-b
  rm -rf "$a" "$b"
  builds=("$a" "$b")
  if ((against_build)); then
    a=$root/build/$preset
    [[ -f $a/dist/disk1/SETUP.EXE ]] || { echo "check-reproducible.sh: build $preset first" >&2; exit 2; }
    builds=("$b")
  fi
  for dir in "${builds[@]}"; do
    echo "check-reproducible.sh: building $preset in ${dir#"$root"/}" >&2
    if [[ $dir == "$b" ]]; then export CCACHE_DISABLE=1; fi
    cmake --preset "$preset" -S "$root" -B "$dir" >/dev/null
    cmake --build "$dir" -j 2 --target tapeherdsman >/dev/null
  done
  unset CCACHE_DISABLE
  if ! diff <(shipped "$a") <(shipped "$b") >/dev/null; then
    echo "$preset: the two builds ship different files:" >&2
    diff <(shipped "$a") <(shipped "$b") >&2 || true
    status=1
    continue
  fi
  differing=0
  while read -r file; do
    if ! cmp -s "$a/$file" "$b/$file"; then
      echo "$preset: $file differs" >&2
      differing=1
    fi
  done < <(shipped "$a")
  if ((differing)); then
    status=1
  else
    echo "$preset: $(shipped "$a" | wc -l) files identical in both builds"
    ((against_build)) || rm -rf "$a"
    rm -rf "$b"
  fi
done
rmdir "$root/build/repro" 2>/dev/null || true
echo "check-reproducible.sh: $((SECONDS - start)) s"
exit $status
