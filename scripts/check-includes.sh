#!/usr/bin/env bash
# Fails when the portable core reaches the Win32 layer: a portable file (a source of herd_core or of herdpack,
# or a header that one of them includes, followed through) that includes <windows.h>, anything of setup/ or
# system/, a file of screens/ other than its portable rules, or a header of the Win32 layer's own sources.
# The build alone would not notice: the Windows presets compile the core beside windows.h, and a native build
# only fails where such a header happens not to compile.
set -euo pipefail
cd "$(dirname "$0")/.."

# The sources that a room's CMakeLists.txt gives to a target: "target_sources(<target> PRIVATE a.cpp b.cpp)".
sources_of() {
  local target=$1 dir
  for dir in runtime payload screens setup system; do
    sed -n "s/^ *target_sources($target PRIVATE \(.*\))$/\1/p" "$dir/CMakeLists.txt" | tr ' ' '\n' |
      sed -n "s|^\([A-Za-z0-9_]*\.cpp\)$|$dir/\1|p"
  done
}

declare -A win32_layer=()
for source in $(sources_of herd_win); do
  win32_layer[${source%.cpp}.h]=1
  win32_layer[$source]=1
done

declare -A core_header=()
for source in $(sources_of herd_core); do core_header[${source%.cpp}.h]=1; done

# herdpack is portable but for its seam to the operating system: starting tools and its entry's console set-up.
portable=($(sources_of herd_core)
          $(ls packer/*.cpp packer/*.h | grep -v -e '^packer/main\.cpp$' -e '^packer/tool_process\.'))
for source in $(sources_of herd_core); do
  [[ -f ${source%.cpp}.h ]] && portable+=("${source%.cpp}.h")
done

declare -A seen=()
faults=0
while [[ ${#portable[@]} -gt 0 ]]; do
  file=${portable[0]}
  portable=("${portable[@]:1}")
  [[ -n ${seen[$file]:-} ]] && continue
  seen[$file]=1
  while IFS= read -r line; do
    number=${line%%:*}
    included=${line#*:}
    case $included in
      \<*)
        if [[ ${included,,} =~ ^\<(windows|win[a-z0-9]*|sh[a-z]*|ole[a-z0-9]*|commctrl|commdlg)\.h\>$ ]]; then
          echo "$file:$number: the portable core includes $included" >&2
          faults=$((faults + 1))
        fi
        ;;
      \"*)
        path=${included//\"/}
        if [[ $path == setup/* || $path == system/* || -n ${win32_layer[$path]:-} ]] ||
          [[ $path == screens/* && -z ${core_header[$path]:-} ]]; then
          echo "$file:$number: the portable core includes \"$path\", which is the Win32 layer's" >&2
          faults=$((faults + 1))
        elif [[ -f $path ]]; then
          portable+=("$path")
        fi
        ;;
    esac
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" |
           sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"][^>"]*[>"]).*/\1:\2/')
done

if [[ $faults -gt 0 ]]; then
  echo "check-includes: $faults include(s) of the Win32 layer in the portable core (docs/architecture.md)" >&2
  exit 1
fi
echo "check-includes: the portable core (${#seen[@]} files) includes nothing of the Win32 layer"
