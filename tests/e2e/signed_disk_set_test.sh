#!/usr/bin/env bash
# signed_disk_set_test.sh HERDPACK CA.pem SIGNED_DIST SIGNED_PACK PRODUCT.toml
# The signed disk set without Wine: osslsigncode verifies every shipped program against the test authority, a
# byte flipped in the signed SETUP.EXE's catalogue trailer breaks its signature, and herdpack reads the signed
# SETUP.EXE as it reads an unsigned one.
set -uo pipefail
herdpack=$1 ca=$2 dist=$3 pack=$4 product=$5
setup=$dist/disk1/SETUP.EXE
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

for program in "$setup" "$pack/signed/Herdsman.Exe" "$pack/signed/UnInstal.Exe"; do
    osslsigncode verify -CAfile "$ca" -in "$program" >/dev/null 2>&1 || fail "osslsigncode verify $program"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The certificate table's offset from the security directory; the byte 8 before it lies inside the trailer (which
# ends at most 7 bytes before the table and is longer than 8 bytes).
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; }
pe=$(u32 "$setup" 60)
optional=$((pe + 24))
case $(u16 "$setup" "$optional") in
    267) directories=$((optional + 96)) ;;
    523) directories=$((optional + 112)) ;;
    *) fail "$setup has no PE32 or PE32+ optional header"; exit 1 ;;
esac
table=$(u32 "$setup" $((directories + 32)))
[[ $table -gt 8 ]] || { fail "$setup names no certificate table"; exit 1; }
cp "$setup" "$scratch/SETUP.EXE"
flip=$((table - 8))
byte=$(od -An -tu1 -j"$flip" -N1 "$setup" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$scratch/SETUP.EXE" bs=1 seek="$flip" conv=notrunc status=none
cmp -s "$setup" "$scratch/SETUP.EXE" && fail "the byte at $flip was not flipped"
if osslsigncode verify -CAfile "$ca" -in "$scratch/SETUP.EXE" >/dev/null 2>&1; then
    fail "osslsigncode verify passes a SETUP.EXE with a flipped byte in its trailer"
fi

# The catalogue in the signed program is the one packed (a trailer file alone reads from its end).
signed_list=$("$herdpack" list --porcelain "$setup") || fail "herdpack list $setup"
packed_list=$("$herdpack" list --porcelain "$pack/catalogue.trailer") || fail "herdpack list of the packed trailer"
[[ $signed_list == "$packed_list" ]] || fail "herdpack list of the signed SETUP.EXE: '$signed_list', packed: '$packed_list'"
"$herdpack" verify "$setup" --against "$product" --file "Herdsman.Exe=$pack/signed/Herdsman.Exe" \
    --file "UnInstal.Exe=$pack/signed/UnInstal.Exe" >/dev/null || fail "herdpack verify $setup"
"$herdpack" fit "$setup" --against "$product" >/dev/null || fail "herdpack fit $setup"

[[ $failures -eq 0 ]] && echo "signed disk set: every check passed"
exit $((failures > 0))
