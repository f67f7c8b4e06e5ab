#!/bin/sh
# Reads the PE headers of the shipped programs (objdump -p of MinGW's binutils) and checks what decides whether
# and where Windows starts them: the OS and subsystem version is the oldest Windows the release supports, the
# run-from-swap flags are set, every imported function is on that Windows' list, so that no import fails to
# load there (a newer function is looked up at run time instead), and every DLL imported from is a known DLL,
# which Windows loads from its system folder and not from the program's.
# Usage: check-imports.sh OBJDUMP IMPORT-LIST KNOWN-DLL-LIST MAJOR.MINOR PROGRAM...
set -eu
objdump=$1 list=$2 known=$3 version=$4
shift 4
major=${version%.*} minor=${version#*.}
status=0
for program in "$@"; do
    headers=$("$objdump" -p "$program")
    name=$(basename "$program")
    for field in MajorOSystemVersion:$major MinorOSystemVersion:$minor MajorSubsystemVersion:$major \
                 MinorSubsystemVersion:$minor; do
        got=$(printf '%s\n' "$headers" | awk -v f="${field%%:*}" '$1 == f { print $2 + 0 }')
        if [ "$got" != "${field#*:}" ]; then
            echo "$name: ${field%%:*} is $got, not ${field#*:}"
            status=1
        fi
    done
    characteristics=$(printf '%s\n' "$headers" | awk '$1 == "Characteristics" { print $2; exit }')
    if [ $((characteristics & 0xC00)) -ne $((0xC00)) ]; then
        echo "$name: Characteristics $characteristics lack the run-from-swap flags 0x400 and 0x800"
        status=1
    fi
    # "DLL Name: KERNEL32.dll", then one line per function: address, hint, name.
    imports=$(printf '%s\n' "$headers" | awk '
        /DLL Name:/ { dll = tolower($3); next }
        dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print dll "!" $3; next }
        dll != "" && NF == 0 { dll = "" }')
    if [ -z "$imports" ]; then
        echo "$name: no imports read"
        status=1
    fi
    for dll in $(printf '%s\n' "$headers" | awk '/DLL Name:/ { print tolower($3) }'); do
        if ! grep -qxF "$dll" "$known"; then
            echo "$name: imports from $dll, which is not one of the known DLLs ($known):" \
                 "Windows would look for it in the program's folder first"
            status=1
        fi
    done
    for import in $imports; do
        if ! grep -qxF "$import" "$list"; then
            echo "$name: imports $import, which is not on the list of what Windows $version has ($list)"
            status=1
        fi
    done
done
[ $status -eq 0 ] && echo "checked: $*"
exit $status
