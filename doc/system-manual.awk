# The users' manual of one system, made from the repository's README.md, which is the
# manual of both: awk -v manual=linux (or windows) -f doc/system-manual.awk README.md
#
# The README marks what is not for both systems with HTML comments, which no Markdown
# reader shows:
#   <!--linux-->...<!--/linux-->       for Linux alone
#   <!--windows-->...<!--/windows-->   for Windows alone
#   <!--repo-->...<!--/repo-->         for the repository's README alone: the words that
#                                      set the two systems side by side, and the parts
#                                      about building and developing
# A span may lie within a line or cover whole lines; a marker alone on its line goes
# with its line. Spans do not nest. The kept text loses its markers, the rest goes, and
# blank lines left in a row become one.
BEGIN {
  if (manual != "linux" && manual != "windows") fail("the manual of \"" manual "\", not linux or windows")
}

# Markdown takes a line that starts with a comment for HTML, which breaks a paragraph.
/^ *<!--/ && !/^ *<!--\/?(linux|windows|repo)--> *$/ {
  fail("line " NR " starts with a marker but holds more: " $0)
}

{ text = text $0 "\n" }

END {
  if (failed) exit 1
  out = ""
  while (match(text, /<!--[a-z\/]*-->/)) {
    tag = substr(text, RSTART + 4, RLENGTH - 7)
    if (tag != "linux" && tag != "windows" && tag != "repo") fail("a span opens with <!--" tag "-->")
    before = substr(text, 1, RSTART - 1)
    text = substr(text, RSTART + RLENGTH)
    closer = "<!--/" tag "-->"
    end = index(text, closer)
    if (end == 0) fail("<!--" tag "--> is never closed")
    inner = substr(text, 1, end - 1)
    if (inner ~ /<!--(\/)?(linux|windows|repo)-->/) fail("a span inside <!--" tag "-->: " inner)
    text = substr(text, end + length(closer))
    # A marker alone on its line takes its line along.
    if (before ~ /(^|\n)[ ]*$/ && inner ~ /^\n/) {
      sub(/[ ]*$/, "", before)
      inner = substr(inner, 2)
    }
    if (inner ~ /\n[ ]*$/ && text ~ /^\n/) {
      sub(/[ ]*$/, "", inner)
      text = substr(text, 2)
    }
    out = out before (tag == manual ? inner : "")
  }
  out = out text
  blank = 0
  count = split(out, lines, "\n")
  # The text ends in a line end, so the last field is empty.
  for (i = 1; i < count; i++) {
    if (lines[i] ~ /^[ ]*$/) {
      if (blank++ == 0 && i > 1) print ""
    } else {
      blank = 0
      print lines[i]
    }
  }
}

function fail(message) {
  print "system-manual.awk: " message > "/dev/stderr"
  failed = 1
  exit 1
}
