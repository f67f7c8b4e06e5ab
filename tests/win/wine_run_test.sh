#!/usr/bin/env bash
# wine_run_test.sh WINE_RUN PROBE_EXE: the harness's own promises, checked with a probe program. Each run
# gets a private TMPDIR, so that what a run leaves behind can be seen without racing parallel tests.
set -uo pipefail
wine_run=$1 probe=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# What a run left in its TMPDIR: its prefix, or the folder (wine-*) of its Wine server's socket.
left() { ls -A "$1"; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The exit code comes back and both streams reach the caller.
TMPDIR=$scratch/t1 && mkdir -p "$TMPDIR"
TMPDIR=$TMPDIR "$wine_run" "$probe" exit 7 >"$scratch/out" 2>"$scratch/err"
code=$?
[[ $code -eq 7 ]] || fail "exit code $code, expected 7"
tr -d '\r' <"$scratch/out" | grep -qx "probe out" || fail "standard output lost: $(cat "$scratch/out")"
tr -d '\r' <"$scratch/err" | grep -qx "probe err" || fail "standard error lost: $(cat "$scratch/err")"
[[ -z $(left "$scratch/t1") ]] || fail "the prefix was left behind: $(left "$scratch/t1")"

# A start that ends with 1 and not a word (as Wine's rare failed start does) is repeated once and recorded; a
# program that says something and fails is not repeated.
TMPDIR=$scratch/t2 && mkdir -p "$TMPDIR"
HERD_START_FAILURES=$scratch/starts TMPDIR=$TMPDIR "$wine_run" "$probe" silent "Z:${scratch//\//\\}\\marks" \
    >/dev/null 2>"$scratch/err"
code=$?
[[ $code -eq 1 ]] || fail "a silent failure ended with $code, expected 1"
[[ $(cat "$scratch/marks" 2>/dev/null) == xx ]] || fail "a silent failure ran $(wc -c <"$scratch/marks" 2>/dev/null) times, expected 2"
[[ $(wc -l <"$scratch/starts" 2>/dev/null) -eq 1 ]] || fail "the repeated start was not recorded once"
grep -q "before it ran" "$scratch/err" || fail "the repeated start was not named: $(cat "$scratch/err")"
HERD_START_FAILURES=$scratch/starts TMPDIR=$TMPDIR "$wine_run" "$probe" exit 1 >/dev/null 2>&1
[[ $(wc -l <"$scratch/starts") -eq 1 ]] || fail "a failure with output was repeated"
[[ -z $(left "$scratch/t2") ]] || fail "the repeated run left its prefix behind: $(left "$scratch/t2")"

# The Wine for i686 programs is named for other tools; what is no Windows program is refused clearly.
[[ -x $("$wine_run" --which win32 2>/dev/null)/wine64 ]] || fail "--which win32 names no folder with a wine64"
"$wine_run" "$0" >/dev/null 2>"$scratch/err"
code=$?
[[ $code -eq 2 ]] && grep -q "neither an i386 nor an x86_64 Windows program" "$scratch/err" ||
    fail "a non-PE file ended with $code: $(cat "$scratch/err")"

# HERD_SCREEN sets the private display's size.
screen=$(HERD_SCREEN=640x480x24 TMPDIR=$scratch "$wine_run" "$probe" screen 2>/dev/null | tr -d '\r')
[[ $screen == 640x480 ]] || fail "screen $screen, expected 640x480"

# A program that hangs is ended at the timeout with 124, and nothing of it stays.
TMPDIR=$scratch/t3 && mkdir -p "$TMPDIR"
start=$SECONDS
HERD_TIMEOUT=3 TMPDIR=$TMPDIR "$wine_run" "$probe" hang >/dev/null 2>&1
code=$?
[[ $code -eq 124 ]] || fail "timed-out run ended with $code, expected 124"
(( SECONDS - start < 30 )) || fail "the timeout took $((SECONDS - start)) s"
[[ -z $(left "$scratch/t3") ]] || fail "a timed-out run left its prefix behind"

# A run killed outright (as CTest kills a test past its time) is cleaned up by the janitor.
TMPDIR=$scratch/t4 && mkdir -p "$TMPDIR"
TMPDIR=$TMPDIR "$wine_run" "$probe" hang >/dev/null 2>&1 &
run=$!
for _ in $(seq 100); do [[ -n $(left "$scratch/t4") ]] && break; sleep 0.1; done
killed_prefix=$scratch/t4/$(left "$scratch/t4" | grep -m1 '^herd-prefix')
sleep 4 # well into the run: server, display and program are up
kill -KILL "$run"
wait "$run" 2>/dev/null
for _ in $(seq 60); do [[ -z $(left "$scratch/t4") ]] && break; sleep 0.5; done
[[ -z $(left "$scratch/t4") ]] || fail "a killed run's prefix stayed: $(left "$scratch/t4")"
# Only this run's processes count (others may run the same probe at the same time): they name its prefix.
for _ in $(seq 20); do
    stayed=$(grep -lsF "WINEPREFIX=$killed_prefix" /proc/[0-9]*/environ)
    [[ -z $stayed ]] && break
    sleep 0.25
done
[[ -z $stayed ]] || fail "a killed run's processes stayed: $stayed"

[[ $failures -eq 0 ]] && echo "wine-run.sh: all checks passed"
exit $(( failures > 0 ))
