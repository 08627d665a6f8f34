# A Markdown manual as plain text that Notepad shows as it is: awk -f doc/plain-text.awk
# README.md > README.txt. Lines end in CR LF and hold at most 78 characters (a code line
# longer than that stays whole); headings are underlined ("=" for the first two levels,
# "-" below), code blocks are indented by four spaces, list items keep their "- " and
# hang; code spans lose their backticks, strong text its stars, a link its target (a
# link to a part keeps its text in quotes). Tables have no plain form: one is an error.
BEGIN { width = 78; kind = ""; fence = -1 }

{ sub(/\r$/, "") }

# Code: each line as it is, indented by four spaces more than its fence.
fence >= 0 {
  if ($0 ~ /^ *```/) {
    fence = -1
    blank_before_next = 1
  } else {
    line = $0
    for (i = 0; i < fence && substr(line, 1, 1) == " "; i++) line = substr(line, 2)
    emit(line == "" ? "" : spaces(fence + 4) line)
  }
  next
}

/^ *```/ {
  flush()
  match($0, /^ */)
  fence = RLENGTH
  separate()
  next
}

/^[ ]*$/ { flush(); next }

/^ *\|/ { fail("a table at line " NR ": it has no plain form") }

/^#+ / {
  flush()
  match($0, /^#+/)
  level = RLENGTH
  heading = inline(substr($0, level + 2))
  separate()
  emit(heading)
  underline = ""
  for (i = 0; i < length(heading); i++) underline = underline (level <= 2 ? "=" : "-")
  emit(underline)
  blank_before_next = 1
  next
}

/^ *- / {
  flush()
  match($0, /^ */)
  kind = "item"
  indent = RLENGTH
  words = substr($0, indent + 3)
  next
}

{
  line = $0
  sub(/^ */, "", line)
  if (kind == "") {
    match($0, /^ */)
    kind = "paragraph"
    indent = RLENGTH
    words = line
  } else {
    words = words " " line
  }
}

END {
  if (failed) exit 1
  if (fence >= 0) fail("a code block never closed")
  flush()
}

# Writes the paragraph or list item gathered so far, wrapped.
function flush(    text, count, parts, i, line, first, hang) {
  if (kind == "") return
  text = inline(words)
  first = spaces(indent) (kind == "item" ? "- " : "")
  hang = spaces(indent + (kind == "item" ? 2 : 0))
  separate()
  count = split(text, parts, " ")
  line = first
  for (i = 1; i <= count; i++) {
    if (parts[i] == "") continue
    if (line != first && line != hang && length(line) + 1 + length(parts[i]) > width) {
      emit(line)
      line = hang
    }
    line = line ((line == first || line == hang) ? "" : " ") parts[i]
  }
  emit(line)
  kind = ""
  # Items of one list stand line by line, as Markdown shows a tight list.
  blank_before_next = 0
}

# A blank line between blocks, but none between the items of a list.
function separate() {
  if (emitted && (blank_before_next || !(kind == "item" && last_kind == "item"))) emit("")
  blank_before_next = 0
  last_kind = kind
}

# Text without Markdown: code spans as their text, no stars of strong text, links as
# their text.
function inline(text,    out, ticks, end, run, rest) {
  out = ""
  while (match(text, /`+/)) {
    run = substr(text, RSTART, RLENGTH)
    rest = substr(text, RSTART + RLENGTH)
    out = out plain(substr(text, 1, RSTART - 1))
    end = index(rest, run)
    if (end == 0) fail("a code span never closed: " text)
    ticks = substr(rest, 1, end - 1)
    # One space on each side of a code span's text sets it off from backticks in it.
    if (length(run) > 1 && ticks ~ /^ .* $/) ticks = substr(ticks, 2, length(ticks) - 2)
    out = out ticks
    text = substr(rest, end + length(run))
  }
  return out plain(text)
}

function plain(text,    out, label, target) {
  gsub(/\*\*/, "", text)
  out = ""
  while (match(text, /\[[^]]*\]\([^)]*\)/)) {
    label = substr(text, RSTART + 1, RLENGTH - 2)
    target = substr(label, index(label, "](") + 2)
    label = substr(label, 1, index(label, "](") - 1)
    out = out substr(text, 1, RSTART - 1) (target ~ /^#/ ? "\"" label "\"" : label " (" target ")")
    text = substr(text, RSTART + RLENGTH)
  }
  return out text
}

function spaces(count,    s) {
  s = ""
  while (count-- > 0) s = s " "
  return s
}

function emit(line) {
  printf "%s\r\n", line
  emitted = 1
}

function fail(message) {
  print "plain-text.awk: " message > "/dev/stderr"
  failed = 1
  exit 1
}
