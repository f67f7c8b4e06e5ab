#!/bin/sh
# locale-run.sh LOCALE WINE_RUN PROGRAM [ARGS...]: runs a test program through WINE_RUN (scripts/wine-run.sh) in
# the given Unix locale, from which Wine takes its ANSI code page (ja_JP.UTF-8: 932). scripts/install-deps.sh
# makes the locale; without it Wine falls back to its default code page and the scenarios say so.
set -u
LANG=$1
LC_ALL=$1
export LANG LC_ALL
shift
exec "$@"
