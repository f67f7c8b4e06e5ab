#!/usr/bin/env bash
# wine-run.sh PROGRAM [ARGS...]
# wine-run.sh --which win32|win64
#
# Runs one Windows program under Wine in a throw-away prefix on a private Xvfb display and returns the
# program's exit code. It is the CTest emulator of the win64 and win32 presets and the way every script starts
# a Windows program, so parallel runs must never see each other: each gets its own prefix (a copy of a cached
# template) and its own display, and everything it started is ended by pid when it is done.
#
# The program's PE header decides the Wine: x86_64 programs run under the system's wine64, i686 ones under the
# 32-bit-capable Wine that scripts/install-deps.sh prepares (HERD_WINE32_ROOT, default /opt/herd-wine32), whose
# 32-bit processes run emulated beside the same wineserver. `--which win32` prints the folder of that Wine (the
# one holding its wine64 and wineserver), so that other tools can drive the same Wine.
#
# Environment:
#   HERD_SCREEN=WxHxD       screen of the private display (default 1024x768x24)
#   HERD_TIMEOUT=SECONDS    end the run (exit code 124) when the program has not finished (default 240)
#   HERD_KEEP_PREFIX=1      keep the private prefix for debugging and print where it is
#   HERD_USE_DISPLAY=1      use the caller's $DISPLAY instead of a private Xvfb (the demo does so)
#   HERD_WINE_CACHE=DIR     where the template prefixes are kept (default /tmp/herd-wine-<uid>)
#   HERD_START_FAILURES=FILE  append a line to FILE for every start that Wine gave up before the program ran
#   HERD_WINE_USER=NAME     run everything (Wine, its prefix and display) as this unprivileged user, from root:
#                           as root, Wine writes read-only files and ignores most permission failures
#   HERD_DPI=N              the display scale in dots per inch (96 is 100 %, 144 is 150 %, 192 is 200 %)
set -uo pipefail

log() { echo "wine-run.sh: $*" >&2; }

wine_dir() {
    case $1 in
        win64) echo /usr/lib/wine ;;
        win32) echo "${HERD_WINE32_ROOT:-/opt/herd-wine32}/usr/lib/wine" ;;
    esac
}

# The machine field of a PE file's COFF header: 0x14c is i386, 0x8664 x86_64.
pe_arch() {
    local offset machine
    offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
    [[ $offset =~ ^[0-9]+$ ]] || return 1
    [[ $(od -An -c -j"$offset" -N4 "$1" 2>/dev/null | tr -d ' ') == 'PE\0\0' ]] || return 1
    machine=$(od -An -tx2 -j$((offset + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')
    case $machine in
        014c) echo win32 ;;
        8664) echo win64 ;;
        *) return 1 ;;
    esac
}

[[ $# -ge 1 ]] || { echo "usage: wine-run.sh PROGRAM [ARGS...] | --which win32|win64" >&2; exit 2; }

# The whole run again as the unprivileged user, with a home and a template cache of its own. The program and
# the build tree must be readable by that user.
if [[ -n ${HERD_WINE_USER:-} && $(id -u) -eq 0 && $1 != --janitor ]]; then
    user=$HERD_WINE_USER
    id "$user" >/dev/null 2>&1 || { log "HERD_WINE_USER names no user: $user"; exit 2; }
    home=$(mktemp -d /tmp/herd-home.XXXXXX) || exit 2
    chown "$user" "$home"
    runuser -u "$user" -- env HERD_WINE_USER= HOME="$home" USER="$user" LOGNAME="$user" TMPDIR=/tmp \
        HERD_START_FAILURES= bash "${BASH_SOURCE[0]}" "$@"
    status=$?
    rm -rf "$home"
    exit "$status"
fi
if [[ $1 == --which ]]; then
    dir=$(wine_dir "${2:-}")
    [[ -n $dir ]] || { log "--which takes win32 or win64"; exit 2; }
    [[ -x $dir/wine64 ]] || { log "$dir/wine64 is missing (run scripts/install-deps.sh)"; exit 2; }
    echo "$dir"
    exit 0
fi

# A program that is no PE file (a name Wine resolves itself, such as cmd) runs under wine64.
arch=win64
if [[ -f $1 ]]; then
    arch=$(pe_arch "$1") || { log "$1 is neither an i386 nor an x86_64 Windows program"; exit 2; }
fi
WINE=$(wine_dir "$arch")/wine64
WINESERVER=/usr/lib/wine/wineserver
[[ -x $WINE ]] || { log "$WINE is missing (run scripts/install-deps.sh)"; exit 2; }

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
screen=${HERD_SCREEN:-1024x768x24}
timeout=${HERD_TIMEOUT:-240}
cache=${HERD_WINE_CACHE:-/tmp/herd-wine-$(id -u)}

[[ $screen =~ ^[0-9]+x[0-9]+x(8|16|24|32)$ ]] || { log "HERD_SCREEN must look like 1024x768x24, not '$screen'"; exit 2; }
[[ $timeout =~ ^[0-9]+$ && $timeout -gt 0 ]] || { log "HERD_TIMEOUT must be a number of seconds, not '$timeout'"; exit 2; }
[[ -z ${HERD_DPI:-} || ${HERD_DPI:-} =~ ^[1-9][0-9]{1,2}$ ]] || { log "HERD_DPI must be dots per inch, not '$HERD_DPI'"; exit 2; }

# Ends the prefix's Wine server and every process it serves, and waits (20 s at most) until they are gone.
stop_server() {
    WINEPREFIX=$1 "$WINESERVER" -k 2>/dev/null
    WINEPREFIX=$1 timeout 20 "$WINESERVER" -w 2>/dev/null
}

# Ends what one run started: the prefix's Wine processes, its Xvfb (checked to still be ours) and the prefix.
end_run() {
    local prefix=$1 xvfb=$2
    [[ -f $prefix/.server ]] && stop_server "$prefix"
    remove_server_dir "$prefix"
    if [[ -n $xvfb ]] && grep -qa Xvfb "/proc/$xvfb/cmdline" 2>/dev/null; then
        # An Xvfb still starting up loses the SIGTERM (it acts on it only once its main loop runs).
        kill "$xvfb" 2>/dev/null
        for _ in $(seq 40); do
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.05
        done
        kill -KILL "$xvfb" 2>/dev/null
    fi
    if [[ ${HERD_KEEP_PREFIX:-0} == 1 ]]; then
        touch "$prefix/.ended"
        log "prefix kept at $prefix"
    else
        rm -rf "$prefix"
    fi
}

# Debian's Wine keeps a prefix's server socket in a folder $TMPDIR/wine-XXXXXX that it makes on the first start
# and names in the prefix's file "wineserver". Inside, the socket's folder is named for the prefix's device and
# inode. A copy of the template would carry the template's name and so share one folder with every other copy;
# prefixes are made and removed by the hundred and the file system hands their inode numbers out again, so a new
# run could meet the socket folder of an earlier prefix while a straggler of that run (a Wine process still
# starting when its server was killed, which then starts a server of its own) still holds it, and connect to
# that server of a deleted prefix. So no copy carries the file: each run gets its own folder, removed here.
remove_server_dir() {
    local name
    name=$(cat "$1/wineserver" 2>/dev/null)
    [[ $name =~ ^wine-[A-Za-z0-9]{6}$ ]] && rm -rf "${TMPDIR:-/tmp}/$name"
}

# The janitor: a detached process that outlives a run killed without warning (CTest's timeout kills the
# script's process tree with SIGKILL, which no trap sees) and then ends what the run left behind.
if [[ ${1:-} == --janitor ]]; then
    run_pid=$2 prefix=$3 xvfb=$4
    while kill -0 "$run_pid" 2>/dev/null; do sleep 1; done
    [[ -d $prefix && ! -f $prefix/.ended ]] && HERD_KEEP_PREFIX=0 end_run "$prefix" "$xvfb"
    exit 0
fi

# Runs a Wine command quietly in the prefix $1. Its standard streams go to /dev/null: services that a
# client starts inherit them and would otherwise hold the caller's pipe open.
quiet_wine() {
    local prefix=$1; shift
    WINEPREFIX=$prefix "$WINE" "$@" </dev/null >/dev/null 2>&1
}

make_template() {
    local work
    work=$(mktemp -d "$cache/build.XXXXXX") || return 1
    log "preparing the Wine template prefix (once, 20-60 s)"
    # No display while booting: nothing needs one, and no window may appear on the caller's screen.
    if ! (unset DISPLAY; quiet_wine "$work" wineboot -i); then
        log "wineboot failed"; rm -rf "$work"; return 1
    fi
    # Without a window manager on Xvfb, Wine stalls ~2 s on every hidden window unless it manages nothing.
    quiet_wine "$work" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    local substitutes='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
    quiet_wine "$work" reg add "$substitutes" /v "Times New Roman" /d "Liberation Serif" /f
    quiet_wine "$work" reg add "$substitutes" /v "Arial" /d "Liberation Sans" /f
    WINEPREFIX=$work "$WINESERVER" -w
    mkdir -p "$work/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/* "$work/drive_c/windows/Fonts/" 2>/dev/null
    for face in LiberationSerif-Regular LiberationSans-Regular LiberationSerif-Bold LiberationSans-Bold; do
        [[ -f /usr/share/fonts/truetype/liberation2/$face.ttf ]] &&
            cp "/usr/share/fonts/truetype/liberation2/$face.ttf" "$work/drive_c/windows/Fonts/"
    done
    remove_server_dir "$work"
    rm -f "$work/wineserver"
    grep -q '"Managed"="N"' "$work/user.reg" || { log "template registry incomplete"; rm -rf "$work"; return 1; }
    mv "$work" "$template"
    # Older recipes' templates for this Wine are of no further use.
    find "$cache" -maxdepth 1 -name "template-$arch-*" ! -name "template-$arch-$key" -exec rm -rf {} +
}

# The template is keyed by the Wine (both Wines give the same --version) and by its recipe, so a changed recipe
# or another Wine builds a fresh one; an i686 template carries the 32-bit system folder too.
key=$({ echo "$WINE"; "$WINE" --version; declare -f make_template; } | md5sum | cut -c1-12)
template=$cache/template-$arch-$key

mkdir -p "$cache"
if [[ ! -d $template ]]; then
    exec 9>"$cache/template.lock"
    flock 9
    if [[ ! -d $template ]]; then
        rm -rf "$cache"/build.* # left by a preparation that was killed
        make_template || { log "could not prepare the template prefix"; exit 2; }
    fi
    flock -u 9
    exec 9>&-
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/herd-prefix.XXXXXX")
xvfb_pid=""

cleanup() {
    trap - EXIT INT TERM
    # Wine first, then its display: the other way round Wine's processes complain of a broken X connection.
    end_run "$prefix" "$xvfb_pid"
    [[ -n $xvfb_pid ]] && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The system folders hold ~630 MB of Wine's own DLLs that no run writes to: link them, copy the rest.
for entry in "$template"/* "$template"/.[!.]*; do
    case $(basename "$entry") in
        drive_c|wineserver) ;;
        *) [[ -e $entry ]] && cp -a "$entry" "$prefix/" ;;
    esac
done
mkdir -p "$prefix/drive_c"
for entry in "$template"/drive_c/*; do
    [[ $(basename "$entry") == windows ]] || cp -a "$entry" "$prefix/drive_c/"
done
mkdir -p "$prefix/drive_c/windows"
for entry in "$template"/drive_c/windows/*; do
    case $(basename "$entry") in
        system32|syswow64|winsxs) cp -al "$entry" "$prefix/drive_c/windows/" ;;
        *) cp -a "$entry" "$prefix/drive_c/windows/" ;;
    esac
done
export WINEPREFIX=$prefix

if [[ ${HERD_USE_DISPLAY:-0} != 1 ]]; then
    # -displayfd lets the server pick a free display number itself, so parallel runs cannot collide.
    displayfile=$prefix/.display
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$displayfile" </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
fi
# Detached twice over (a subshell that ends at once), so that no kill of this script's process tree reaches it.
( setsid "$BASH" "${BASH_SOURCE[0]}" --janitor $$ "$prefix" "$xvfb_pid" </dev/null >/dev/null 2>&1 & )
if [[ -n $xvfb_pid ]]; then
    # On a loaded machine Xvfb has been seen to take more than 5 s before it takes connections.
    deadline=$((SECONDS + 60))
    while [[ ! -s $displayfile ]] && kill -0 "$xvfb_pid" 2>/dev/null && ((SECONDS < deadline)); do
        sleep 0.05
    done
    [[ -s $displayfile ]] || { log "Xvfb did not start"; exit 2; }
    export DISPLAY=:$(head -n1 "$displayfile")
fi

# A persistent server and a first, silent client that starts Wine's services with no inherited streams;
# then the program's own output reaches the caller and nothing else holds the caller's pipe.
touch "$prefix/.server"
start_server() {
    "$WINESERVER" -p </dev/null >/dev/null 2>&1
    if [[ ${HERD_USE_DISPLAY:-0} == 1 ]]; then
        # A person's desktop has a window manager: let it manage Wine's windows as usual.
        quiet_wine "$prefix" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d Y /f
    else
        quiet_wine "$prefix" cmd /c exit
    fi
}
start_server
# The scale is read by the services that the first client starts: set, then served again from a fresh start.
if [[ -n ${HERD_DPI:-} ]]; then
    quiet_wine "$prefix" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$HERD_DPI" /f
    quiet_wine "$prefix" reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$HERD_DPI" /f
    stop_server "$prefix"
    start_server
fi

# The program's own wine64 process is the one to end on a timeout; wineserver -k in the clean-up then ends
# whatever else it started in this prefix. Its standard output is copied aside (not through a pipeline, which
# would wait for every process the program left behind) so that a start without a word can be recognised.
run_program() {
    timeout -k 5 "$timeout" "$WINE" "$@" > >(tee "$prefix/.stdout")
}
# A start that Wine gives up before the program's first line: status 1 and nothing written. Once seen in a few
# hundred starts, before each run had a server socket folder of its own; never since. Should it come back, it
# is not the program's failure: such a start alone is repeated once, on a fresh server, and recorded in
# $HERD_START_FAILURES so that the test command reports how often it happened. Every other failure stands.
start_failed() {
    [[ $1 -eq 1 && ! -s $prefix/.stdout ]] || return 1
    sleep 0.5 # the copy of the output may still be on its way
    [[ ! -s $prefix/.stdout ]]
}
run_program "$@"
status=$?
if start_failed "$status"; then
    log "Wine ended the start of $1 before it ran (status 1, no output); starting it once more"
    [[ -n ${HERD_START_FAILURES:-} ]] && echo "$(date -u +%FT%TZ) $*" >>"$HERD_START_FAILURES"
    stop_server "$prefix"
    start_server
    run_program "$@"
    status=$?
fi
if [[ $status -eq 124 || $status -eq 137 ]]; then
    log "timed out after ${timeout} s: $*"
    status=124
elif [[ $status -ne 0 ]]; then
    # A program that Wine could not start says nothing itself: name the status, so a failure is never silent.
    log "exit status $status after ${SECONDS} s: $1"
fi
exit "$status"
