#!/usr/bin/env bash
# demo.sh [--x86_64]: builds the setup program with the sample product and shows it. By default the release
# build (the i686 SETUP.EXE, preset win32, build/win32); --x86_64 takes the x86_64 one (preset win64).
# It signs a copy of the disk set (build/<preset>/demo-signed/) as a vendor would before shipping it, with a
# throw-away test certificate made on the spot, and shows that copy.
# With a display ($DISPLAY set) it starts demo-signed/disk1/SETUP.EXE there, in a private Wine prefix, for you to
# click through. Without one it walks through the installation on a private virtual screen and saves a
# screenshot of every step as PNG in build/<preset>/screenshots/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=win32
case ${1:-} in
    "") ;;
    --x86_64) preset=win64 ;;
    *) echo "usage: demo.sh [--x86_64]" >&2; exit 2 ;;
esac
build=${HERD_DEMO_BUILD:-$root/build/$preset} # another folder for trying the demo beside a working build
log=$build/demo-build.log

"$root/scripts/install-deps.sh"

echo "demo: building the $preset preset (log: ${log#$root/})"
mkdir -p "$build"
if ! { cmake --preset "$preset" -S "$root" -B "$build" && cmake --build "$build" -j2; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "demo: the build failed; see ${log#$root/}" >&2
    exit 1
fi

[[ -f $build/dist/disk1/SETUP.EXE ]] || { echo "demo: $build/dist/disk1/SETUP.EXE was not built" >&2; exit 1; }

# The signing step: a throw-away certificate authority and code-signing certificate (never for shipping), and the
# sealed SETUP.EXE of a copy of the disk set signed with it. A real build signs Herdsman.Exe and UnInstal.Exe
# before packing too (herd_add_product_setup's SIGN option does both); see docs/signing.md.
herdpack=$build/host/packer/herdpack
signed=$build/demo-signed
echo "demo: signing a copy of the disk set with a throw-away test certificate (${signed#$root/})"
rm -rf "$signed" && cp -r "$build/dist" "$signed"
"$root/tests/support/make-test-certificate.sh" "$signed.certificate" demo-only >/dev/null
HERD_DEMO_SIGNING_PASSWORD=demo-only "$herdpack" sign "$signed/disk1/SETUP.EXE" \
    --pkcs12 "$signed.certificate/signer.p12" --password-env HERD_DEMO_SIGNING_PASSWORD
osslsigncode verify -CAfile "$signed.certificate/ca.pem" -in "$signed/disk1/SETUP.EXE" | grep "^Signature verification" || true
"$herdpack" list "$signed/disk1/SETUP.EXE" | sed -n 1p
setup=$signed/disk1/SETUP.EXE

if [[ -n ${DISPLAY:-} ]]; then
    echo "demo: starting SETUP.EXE on $DISPLAY (a private Wine prefix, removed afterwards)"
    code=0
    HERD_USE_DISPLAY=1 HERD_TIMEOUT=86400 "$root/scripts/wine-run.sh" "$setup" || code=$?
    echo "demo: SETUP.EXE ended with exit code $code"
    exit 0
fi

shots=$build/screenshots
rm -rf "$shots" && mkdir -p "$shots/bmp"
echo "demo: no display; walking through the installation on a virtual 1024x768 screen"
status=0
HERD_SCREEN=1024x768x24 HERD_TIMEOUT=900 "$root/scripts/wine-run.sh" "$build/tests/e2e/walkthrough.exe" \
    "$signed/disk1" "$shots/bmp" || status=$?
for bmp in "$shots"/bmp/*.bmp; do
    [[ -e $bmp ]] || continue
    convert "$bmp" "$shots/$(basename "${bmp%.bmp}").png"
done
rm -rf "$shots/bmp"
count=$(find "$shots" -name '*.png' | wc -l)
echo "demo: $count screenshots in ${shots#$root/}/"
exit "$status"
