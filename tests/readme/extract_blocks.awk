# SPDX-License-Identifier: GPL-2.0-or-later
# Writes each command block of a Markdown file (a fenced block, or lines indented by four spaces
# or a tab after a blank line) to DIR/block-NNN, without its indent, and prints each one's name
# on a line of its own: its first line that is not blank, a comment or a cd, without trailing
# blanks. Run as: awk -v dir=DIR -f extract_blocks.awk README.md
function finish() {
    if (lines > 0) {
        ++count
        file = sprintf("%s/block-%03d", dir, count)
        printf "%s", text > file
        close(file)
        print first
    }
    lines = 0
    text = ""
    first = ""
}
function add(line) {
    if (first == "" && line !~ /^[ \t]*(#.*)?$/ && line !~ /^[ \t]*cd( |$)/) {
        first = line
        sub(/[ \t]+$/, "", first)
    }
    ++lines
    text = text line "\n"
}
BEGIN { count = 0; lines = 0; fenced = 0; blank = 1; indented = 0; first = "" }
fenced {
    if ($0 ~ /^[ \t]*(```|~~~)/) { fenced = 0; finish(); blank = 1; next }
    add($0)
    next
}
/^[ \t]*(```|~~~)/ { finish(); indented = 0; fenced = 1; next }
/^(    |\t)/ && (indented || blank) {
    line = $0
    sub(/^(    |\t)/, "", line)
    indented = 1
    add(line)
    blank = 0
    next
}
/^[ \t]*$/ { blank = 1; if (indented) text = text "\n"; next }
{ if (indented) finish(); indented = 0; blank = 0 }
END { finish() }
