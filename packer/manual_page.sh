#!/usr/bin/env bash
# manual_page.sh HERDPACK TEMPLATE OUTPUT
#
# Writes herdpack's manual page from the program's own help, so that the page lists exactly the commands and
# options the program has: the top-level --help gives the OPTIONS section, and every command's --help (commands
# within commands too, as `lzh encode`) a subsection of COMMANDS with its usage, what it does, its arguments and
# its options. TEMPLATE holds what the help does not say (the description, the exit status, examples) around
# the markers @VERSION@, @OPTIONS@ and @COMMANDS@. The build runs this after linking herdpack.
set -euo pipefail

[[ $# -eq 3 ]] || { echo "usage: manual_page.sh HERDPACK TEMPLATE OUTPUT" >&2; exit 2; }
herdpack=$1 template=$2 output=$3

# One help text, read from standard input, as man(7) paragraphs. The first argument is the command's name
# ("" for the program itself): with a name, the text is a subsection with the usage line and the description;
# without, only its options are written.
to_roff() {
    awk -v command="$1" '
        function esc(text) { gsub(/\\/, "\\e", text); return text }
        function dashes(text) { gsub(/-/, "\\-", text); return text }
        # "-o,--output TEXT REQUIRED", "--first-volume TEXT=Herdsman.001", "product TEXT REQUIRED" as a tag line.
        function tag(option,    words, n, i, names, k, line, note, type) {
            n = split(option, words, " ")
            k = split(words[1], names, ",")
            line = ""
            for (i = 1; i <= k; i++) {
                if (i > 1) line = line ", "
                line = line (section == "Positionals" ? "\\fI" esc(names[i]) "\\fR" : "\\fB" dashes(esc(names[i])) "\\fR")
            }
            note = ""
            for (i = 2; i <= n; i++) {
                if (words[i] == "REQUIRED") note = note " (required)"
                else if (words[i] == "...") note = note " (may be given more than once)"
                else if (section == "Options") {
                    type = words[i]
                    if (type ~ /=/) { note = note " (default " esc(substr(type, index(type, "=") + 1)) ")"; type = substr(type, 1, index(type, "=") - 1) }
                    line = line " \\fI" esc(type) "\\fR"
                }
            }
            return line "\n" note
        }
        function flush() {
            if (option == "") return
            split(tag(option), parts, "\n")
            if (!(command != "" && option ~ /^-h,--help/)) print ".TP\n" parts[1] "\n" esc(text) parts[2]
            option = ""; text = ""
        }
        NR == 1 { description = $0; next }
        /^Usage: / {
            if (command != "") {
                # The words after the command: [OPTIONS] and the positionals, in italics.
                n = split(substr($0, 8 + length("herdpack " command)), words, " ")
                usage = ""
                for (i = 1; i <= n; i++)
                    usage = usage (i > 1 ? " " : "") (words[i] == "[OPTIONS]" ? "[\\fIoptions\\fR]" : "\\fI" esc(words[i]) "\\fR")
                print ".SS \"" command "\""
                print ".B herdpack " command
                print usage
                print ".PP"
                sub(/^./, toupper(substr(description, 1, 1)), description)
                print esc(description) "."
            }
            next
        }
        /^[A-Z][a-z]*:$/ { flush(); section = substr($0, 1, length($0) - 1); next }
        /^$/ { flush(); next }
        section == "Positionals" || section == "Options" {
            line = $0
            sub(/^ +/, "", line)
            if (option != "" && text == "" && $0 ~ /^      /) { text = line; next }   # a description on its own line
            flush()
            if (match(line, /  +/)) { option = substr(line, 1, RSTART - 1); text = substr(line, RSTART + RLENGTH) }
            else option = line
            next
        }
        END { flush() }
    '
}

# The commands that a help text lists under "Subcommands:", one name a line.
subcommands() {
    awk '/^Subcommands:$/ { on = 1; next } /^$/ { on = 0 } on { print $1 }'
}

# A command's subsection, then those of the commands within it.
describe() {
    local help
    # shellcheck disable=SC2086  # the command's words, as in "lzh encode"
    help=$("$herdpack" $1 --help)
    if [[ -n $(subcommands <<<"$help") ]]; then
        local sub
        for sub in $(subcommands <<<"$help"); do describe "$1 $sub"; done
    else
        to_roff "$1" <<<"$help"
    fi
}

version=$("$herdpack" --version)
version=${version#herdpack }
top=$("$herdpack" --help)
options=$(to_roff "" <<<"$top")
commands=$(for command in $(subcommands <<<"$top"); do describe "$command"; done)

page=$(<"$template")
page=${page//@VERSION@/$version}
page=${page//@OPTIONS@/$options}
page=${page//@COMMANDS@/$commands}
printf '%s\n' "$page" >"$output.new"
mv "$output.new" "$output"
