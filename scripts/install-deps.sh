#!/usr/bin/env bash
# Installs what the build and the tests need, and prepares the Wine that runs the i686 build. Quick when
# everything is present; safe to run again at any point (an interrupted preparation starts over).
#
# The i686 build runs under a 32-bit Wine that this machine's kernel cannot execute. So the i386 Wine is unpacked
# (never installed: installing it would upgrade the amd64 twins of ~100 system libraries) into a private root,
# HERD_WINE32_ROOT (default /opt/herd-wine32), beside a copy of the normal wine64 whose 32-bit preloader is a
# script that runs the real one under qemu-i386. scripts/wine-run.sh uses it for every i686 program.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libtomlplusplus-dev libcli11-dev osslsigncode openssl
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine64 xvfb x11-apps imagemagick fonts-liberation2 fonts-wine file locales
  groff-base  # checks herdpack's manual page
)
# The i386 Wine and the X libraries its winex11 driver loads at run time (no package depends on those).
wine32_packages=(
  wine32:i386 wine32-preloader:i386
  libxcomposite1:i386 libxcursor1:i386 libxfixes3:i386 libxi6:i386 libxinerama1:i386 libxrandr2:i386
  libxrender1:i386 libxxf86vm1:i386
)
# The recipe's version: a root made by an older recipe is made again.
wine32_recipe=1
wine32_root=${HERD_WINE32_ROOT:-/opt/herd-wine32}
qemu_major=10

SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
log() { echo "install-deps: $*" >&2; }

apt_updated=0
apt_update() {
  [[ $apt_updated -eq 1 ]] && return
  $SUDO apt-get update -qq
  apt_updated=1
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  log "installing ${missing[*]}"
  apt_update
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The code-page scenarios run Wine in a Japanese locale, where its ANSI code page is 932 (Shift JIS).
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8'; then
  log "making the ja_JP.UTF-8 locale"
  $SUDO localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi

qemu_ok() {
  local version
  version=$(qemu-i386 --version 2>/dev/null | sed -n 's/^qemu-i386 version \([0-9]*\)\..*/\1/p')
  [[ -n $version && $version -ge $qemu_major ]]
}

# The codename's backports suite, from the same mirror as the machine's own Debian entry (whatever mirror
# or snapshot this machine is set up with), so that nothing here names a package host.
add_backports() {
  local codename mirror="" keyring=""
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [[ -n $codename ]] || { log "cannot tell the Debian release from /etc/os-release"; return 1; }
  grep -rqs -e "$codename-backports" /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    # deb822 stanzas: the first one of type deb whose suites hold the plain codename.
    read -r mirror keyring < <(awk -v suite="$codename" '
      function flush() { if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && uri != "" && !found) {
                           print uri, (key == "" ? "-" : key); found = 1 }
                         types = ""; suites = ""; uri = ""; key = "" }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
      /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
      /^URIs:/ { uri = $2 }
      /^Signed-By:/ { key = $2 }
      END { flush() }' "$file") || true
    [[ -n $mirror ]] && break
  done
  if [[ -z $mirror && -f /etc/apt/sources.list ]]; then
    mirror=$(awk -v suite="$codename" '$1 == "deb" && $2 !~ /^\[/ && $3 == suite { print $2; exit }
                                        $1 == "deb" && $2 ~ /^\[/ && $4 == suite { print $3; exit }' /etc/apt/sources.list)
  fi
  [[ -n $mirror ]] || { log "no Debian source entry for $codename to take the mirror from"; return 1; }
  log "adding $codename-backports from $mirror"
  {
    echo "Types: deb"
    echo "URIs: $mirror"
    echo "Suites: $codename-backports"
    echo "Components: main"
    [[ -n $keyring && $keyring != - ]] && echo "Signed-By: $keyring"
  } | $SUDO tee /etc/apt/sources.list.d/herd-backports.sources >/dev/null
  apt_updated=0
}

# qemu-user from backports: the release's own qemu runs the 32-bit Wine too, but now and then a thread of it
# waits for ever in a device call.
if ! qemu_ok; then
  add_backports
  apt_update
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  log "installing qemu-user from $codename-backports"
  $SUDO apt-get install -y -qq --no-install-recommends -t "$codename-backports" qemu-user >/dev/null
  qemu_ok || { log "qemu-i386 $qemu_major or later is needed: $(qemu-i386 --version | head -n1)"; exit 1; }
fi

stamp=$wine32_root/.herd-recipe
wine_version=$(/usr/lib/wine/wine64 --version)
recipe="$wine32_recipe $wine_version"
if [[ -f $stamp && $(cat "$stamp") == "$recipe" ]]; then
  exit 0
fi

log "preparing the 32-bit Wine in $wine32_root (once, about a minute)"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  apt_updated=0
fi
apt_update

# The whole closure of the i386 packages, as apt would install it here: only the i386 ones go into the root.
mapfile -t wanted_debs < <(apt-get install -s --no-install-recommends "${wine32_packages[@]}" |
  sed -n 's/^Inst \([^ ]*:i386\) \(\[[^]]*\] \)\?(\([^ ]*\) .*/\1=\3/p')
[[ ${#wanted_debs[@]} -gt 0 ]] || { log "apt lists no i386 packages for ${wine32_packages[*]}"; exit 1; }

work=$wine32_root.new
debs=$wine32_root.debs
$SUDO rm -rf "$work"
$SUDO mkdir -p "$work" "$debs"
# apt fetches as its own unprivileged user; the folder must be writable by it.
id _apt >/dev/null 2>&1 && $SUDO chown _apt "$debs"
(cd "$debs" && $SUDO apt-get download -qq "${wanted_debs[@]}" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true)
for wanted in "${wanted_debs[@]}"; do
  name=${wanted%%:*} version=${wanted#*=}
  deb=$(ls "$debs/${name}_${version//:/%3a}_i386.deb" 2>/dev/null) || { log "download of $wanted failed"; exit 1; }
  $SUDO dpkg-deb -x "$deb" "$work"
done

# One library folder, as on the host: the 32-bit loader looks in both.
if [[ -d $work/lib && ! -L $work/lib ]]; then
  $SUDO cp -a "$work/lib/." "$work/usr/lib/"
  $SUDO rm -rf "$work/lib"
fi
$SUDO ln -sfn usr/lib "$work/lib"
# Its own linker cache: without one, the i386 ld.so reads the host's and mixes in /lib32 libraries.
echo 'include /etc/ld.so.conf.d/*.conf' | $SUDO tee "$work/etc/ld.so.conf" >/dev/null
$SUDO ldconfig -r "$work"
$SUDO cp /usr/lib/x86_64-linux-gnu/wine/i386-windows/zlib1.dll "$work/usr/lib/i386-linux-gnu/wine/i386-windows/"

# wine64 finds its 32-bit siblings through /proc/self/exe: a copy of it (a link would point back home), the
# host's 64-bit modules, and a preloader that runs the real i386 one under qemu. Every 32-bit process, at any
# depth, starts through that preloader; 64-bit ones run natively; all talk to the host's wineserver.
$SUDO cp /usr/lib/wine/wine64 "$work/usr/lib/wine/wine64"
for server in wineserver wineserver64; do
  $SUDO ln -sfn "/usr/lib/wine/$server" "$work/usr/lib/wine/$server"
done
$SUDO rm -rf "$work/usr/lib/x86_64-linux-gnu/wine"
$SUDO mkdir -p "$work/usr/lib/x86_64-linux-gnu"
$SUDO ln -sfn /usr/lib/x86_64-linux-gnu/wine "$work/usr/lib/x86_64-linux-gnu/wine"
# The package ships the preloader as wine-preloader.static with wine-preloader a link to it.
if [[ ! -L $work/usr/lib/wine/wine-preloader ]]; then
  $SUDO mv "$work/usr/lib/wine/wine-preloader" "$work/usr/lib/wine/wine-preloader.static"
fi
$SUDO rm -f "$work/usr/lib/wine/wine-preloader"
$SUDO tee "$work/usr/lib/wine/wine-preloader" >/dev/null <<EOF
#!/bin/sh
exec qemu-i386 -L $wine32_root $wine32_root/usr/lib/wine/wine-preloader.static "\$@"
EOF
$SUDO chmod 755 "$work/usr/lib/wine/wine-preloader"

echo "$recipe" | $SUDO tee "$work/.herd-recipe" >/dev/null
$SUDO rm -rf "$wine32_root"
$SUDO mv "$work" "$wine32_root"
$SUDO rm -rf "$debs"
log "the 32-bit Wine is ready: $wine32_root/usr/lib/wine/wine64"
