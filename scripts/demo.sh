#!/usr/bin/env bash
# demo.sh [--x86_64]: builds the setup and uninstaller stubs, herdpack and the sample program, makes the sample
# product's disk set from them with herdpack build as a vendor does, and shows it. By default the release build
# (the i686 stubs, preset win32, build/win32); --x86_64 takes the x86_64 one (preset win64). It builds only what
# it shows, not the tests. The disk set (build/<preset>/demo-signed/) is signed as a vendor would sign it before
# shipping, with a throw-away test certificate made on the spot.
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
# The stubs, the sample program, the host herdpack and the walk through the installation: nothing else.
targets=(setup_defaults uninstal_exe herdsman_exe herd_host_tools walkthrough)
if ! { cmake --preset "$preset" -S "$root" -B "$build" && cmake --build "$build" -j2 --target "${targets[@]}" &&
       cmake --install "$build" --component stubs --prefix "$build/demo-prefix"; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "demo: the build failed; see ${log#$root/}" >&2
    exit 1
fi

# The vendor's step: herdpack build writes the sample's records into the installed stubs, packs, seals, lays the
# disks out and signs, with a throw-away certificate authority and code-signing certificate (never for shipping).
herdpack=$build/host/packer/herdpack
signed=$build/demo-signed
arch=$([[ $preset == win32 ]] && echo i686 || echo x86_64)
echo "demo: herdpack build of the sample into ${signed#$root/}, signed with a throw-away test certificate"
rm -rf "$signed"
"$root/tests/support/make-test-certificate.sh" "$signed.certificate" demo-only >/dev/null
HERD_DEMO_SIGNING_PASSWORD=demo-only "$herdpack" build "$root/product/TapeHerdsman.toml" --out "$signed" \
    --stubs "$build/demo-prefix/share/herdpack/stubs/$arch" --file "Herdsman.Exe=$build/product/programs/Herdsman.Exe" \
    --pkcs12 "$signed.certificate/signer.p12" --password-env HERD_DEMO_SIGNING_PASSWORD
osslsigncode verify -CAfile "$signed.certificate/ca.pem" -in "$signed/disk1/SETUP.EXE" | grep "^Signature verification" || true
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
