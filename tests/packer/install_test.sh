#!/usr/bin/env bash
# install_test.sh BUILD_DIR
#
# herdpack installs like a Linux tool: `cmake --install` into a temporary prefix puts the program into bin/ and
# its manual page into share/man/man1/; the installed program runs, and the page is clean man(7) (groff reports
# no warning at all) with a subsection for every command that the program's help lists.
set -euo pipefail

build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
program=$prefix/bin/herdpack
page=$prefix/share/man/man1/herdpack.1
[[ -x $program ]] || fail "cmake --install left no $program"
[[ -f $page ]] || fail "cmake --install left no $page"

help=$("$program" --help) || fail "the installed herdpack --help failed"
[[ $help == *"Usage: herdpack [OPTIONS] SUBCOMMAND"* ]] || fail "the installed herdpack --help says: $help"
version=$("$program" --version)

warnings=$(groff -man -z -ww "$page" 2>&1) || fail "groff failed on the page: $warnings"
[[ -z $warnings ]] || fail "groff warns about the page: $warnings"
grep -qF ".TH HERDPACK 1 \"\" \"$version\"" "$page" || fail "the page does not carry the program's version ($version)"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS "EXIT STATUS" EXAMPLES; do
    grep -qx "\\.SH $section" "$page" || fail "the page has no section $section"
done
commands=$(awk '/^Subcommands:$/ { on = 1; next } /^$/ { on = 0 } on { print $1 }' <<<"$help")
[[ -n $commands ]] || fail "the help lists no commands"
for command in $commands; do
    grep -q "^\\.SS \"$command[ \"]" "$page" || fail "the page has no subsection for $command"
done
echo "installed herdpack ($version) and its manual page: commands $(echo $commands)"
