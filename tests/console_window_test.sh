#!/usr/bin/env bash
# The Windows program in a real console window, as a double-click in Explorer starts it:
# wineconsole under Wine, on a virtual X display of its own (Xvfb), keys typed through X
# (xdotool), the screen kept as a picture (ImageMagick). One case a run:
#   console_window_test.sh CASE PROGRAM HELPER WINE_RUN WINESERVER OUTPUT_FOLDER
# with WINEPREFIX set to the prefix that WINE_RUN uses. OUTPUT_FOLDER is made afresh and
# kept: the folder the program runs in, the screen pictures, the logs.
set -uo pipefail

case=$1 program=$2 helper=$3 wine_run=$4 wineserver=$5 output=$6
# Bounds generous enough for a busy machine, yet far below the program's five-minute wait.
readonly kAtOnce=120     # seconds a run that does not wait may take
readonly kSeveral=5      # seconds a waiting run must go on waiting

fail() {
  echo "FAILED after ${SECONDS}s: $*" >&2
  exit 1
}

# The Windows name of a host path, through the drive Z: that Wine maps to /.
windows_path() {
  local path=${1//\//\\}
  echo "Z:$path"
}

xvfb=
cleanup() {
  # A run that is still waiting (a failed check) is ended with the rest of the prefix's
  # processes; then the server, which draws on this display, goes before the display.
  if [ -n "${window_run:-}" ] && kill -0 "$window_run" 2>/dev/null; then "$wineserver" -k; fi
  "$wineserver" -w
  [ -n "$xvfb" ] && kill "$xvfb" && wait "$xvfb"
}
trap cleanup EXIT

rm -rf "$output"
mkdir -p "$output/folder"
folder=$output/folder
cp "$program" "$folder/pageindex.exe"
program_path=$(windows_path "$folder/pageindex.exe")

# A display of its own: Xvfb picks a free number and writes it when it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$output/display" 2>"$output/xvfb.log" &
xvfb=$!
until [ -s "$output/display" ] && [ -z "$(tail -c1 "$output/display")" ]; do
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start: $(cat "$output/xvfb.log")"
  sleep 0.1
done
export DISPLAY=:$(cat "$output/display")
# A Wine server started without this display (by an earlier test) would draw no window.
"$wineserver" -w
# The server and the prefix made ready outside the timed runs.
"$wine_run" cmd.exe /c exit || fail "Wine does not run"

# Starts `wineconsole ARGS...` in the background; its process is $window_run.
start_in_window() {
  "$wine_run" wineconsole.exe "$@" >"$output/wineconsole.log" 2>&1 &
  window_run=$!
}

# Waits for the run of start_in_window to end within $1 seconds; its status in $status.
await_end() {
  local tenths=$(($1 * 10))
  while kill -0 "$window_run" 2>/dev/null; do
    ((tenths-- > 0)) || fail "the run did not end within $1 seconds"
    sleep 0.1
  done
  wait "$window_run"
  status=$?
}

# Runs `wineconsole ARGS...` and expects it to end within kAtOnce seconds; status in $status.
run_in_window() {
  start_in_window "$@"
  await_end "$kAtOnce"
}

# The visible console window of the run: its title is the path of the program it started.
find_window() {
  local tenths=$((kAtOnce * 10))
  until window=$(xdotool search --onlyvisible --name '\.exe$' | head -1) && [ -n "$window" ]; do
    kill -0 "$window_run" 2>/dev/null || fail "the run ended before its window was seen"
    ((tenths-- > 0)) || fail "no console window appeared within $kAtOnce seconds"
    sleep 0.1
  done
}

# Whether the window shows text below an empty line: the line asking for a key, which
# follows the report's closing empty line. Read from the picture, as the program only
# decides to wait while no other process shares its console.
shows_text_below_an_empty_line() {
  import -window "$window" "$output/window.png" 2>/dev/null || return 1
  local height
  height=$(identify -format %h "$output/window.png") || return 1
  # Whether each pixel row of the window's left half (its scroll bar is on the right) has
  # a light pixel. Runs of such rows shorter than a letter are the cursor; a gap between
  # runs more than twice the smallest one is an empty line.
  convert "$output/window.png" -crop 50%x100%+0+0 +repage -colorspace Gray -threshold 40% \
    -scale "1x$height!" txt:- |
    awk -F'[,:]' '
      function end_run() {
        if (first != "" && last - first >= 5) {
          if (previous != "") {
            gap = first - previous
            if (smallest == "" || gap < smallest) smallest = gap
            if (gap > 2 * smallest) found = 1
          }
          previous = last
        }
        first = ""
      }
      NR > 1 && $0 !~ /gray\(0\)$/ {
        if (first == "" || $2 > last + 1) { end_run(); first = $2 }
        last = $2
      }
      END { end_run(); exit !found }'
}

await_line_asking_for_a_key() {
  local tenths=$((kAtOnce * 10))
  until shows_text_below_an_empty_line; do
    kill -0 "$window_run" 2>/dev/null || fail "the run ended without asking for a key"
    ((tenths-- > 0)) || fail "the window showed no line below the report within $kAtOnce seconds"
    sleep 0.1
  done
}

# The report of a failure to create the index in $folder, as the window shows it.
expected_report() {
  printf 'Exception EFCreateError in module pageindex.exe at XXXXXXXX.\n'
  printf 'Cannot create file "%s". Access denied.\n\n' "$(windows_path "$folder/pageindex.html")"
}

# The rows a console of $1 columns shows for the lines of standard input.
rows() {
  local width=$1 line
  while IFS= read -r line; do
    while ((${#line} > width)); do
      printf '%s\n' "${line:0:width}"
      line=${line:width}
    done
    printf "%-${width}s\n" "$line"
  done
}

screenshot() {
  import -window root "$output/screen.png"
  echo "screenshot: $output/screen.png"
}

# In a folder where the index cannot be written, the run waits in its window, which shows
# the report and the line asking for a key, until a key is pressed; it then ends with 1.
expect_wait_for_a_key() {
  find_window
  await_line_asking_for_a_key
  sleep "$kSeveral"
  kill -0 "$window_run" 2>/dev/null || fail "the run ended without waiting $kSeveral seconds"
  "$wine_run" "$helper" text >"$output/window.txt" || fail "cannot read the window's text"
  local width expected shown
  width=$(head -1 "$output/window.txt")
  # Everything but the code address is known; the row of the cursor is left empty.
  expected=$({ expected_report; echo "Press any key to close this window."; echo; } | rows "$width")
  shown=$(sed -E '1d; 2s/ at [0-9A-F]{8}\./ at XXXXXXXX./' "$output/window.txt")
  [ "$shown" = "$expected" ] || fail "the window shows
$shown
instead of
$expected"
  screenshot
  # A modifier key alone, as on the way to Alt+Tab, is no answer.
  xdotool windowfocus --sync "$window" key shift || fail "cannot type into the window"
  sleep 1
  kill -0 "$window_run" 2>/dev/null || fail "the Shift key alone ended the run"
  xdotool windowfocus --sync "$window" key space || fail "cannot type into the window"
  await_end "$kAtOnce"
  [ "$status" -eq 1 ] || fail "exit status $status after the key, not 1"
}

case $case in
  AFailedRunKeepsItsWindowOpenUntilAKey)
    mkdir "$folder/pageindex.html"
    start_in_window "$program_path"
    expect_wait_for_a_key
    ;;
  AGoodRunEndsAtOnce)
    echo x >"$folder/doc.html"
    touch -d '2009-03-05 12:00:00 UTC' "$folder/doc.html"
    run_in_window "$program_path"
    [ "$status" -eq 0 ] || fail "exit status $status"
    index=$(cat "$folder/pageindex.html") || fail "no index"
    [[ $index == *'<a href="doc.html">doc.html</a><br>'* ]] || fail "index: $index"
    ;;
  AFailedRunInAShellsWindowEndsAtOnce)
    mkdir "$folder/pageindex.html"
    run_in_window cmd.exe /c "$program_path"
    [ "$status" -eq 1 ] || fail "exit status $status"
    ;;
  AFailedRunWithStandardErrorRedirectedEndsAtOnce)
    mkdir "$folder/pageindex.html"
    error_file=$(windows_path "$output/error.txt")
    run_in_window "$(windows_path "$helper")" start "$program_path" "$error_file"
    [ "$status" -eq 1 ] || fail "exit status $status"
    report=$(sed -E '1s/ at [0-9A-F]{8}\.\r$/ at XXXXXXXX.\r/' "$output/error.txt" | od -c)
    [ "$report" = "$(expected_report | sed 's/$/\r/' | od -c)" ] ||
      fail "standard error: $(od -c "$output/error.txt")"
    # The same start with standard error on the console does wait: the run above was
    # alone on a console window of its own.
    start_in_window "$(windows_path "$helper")" start "$program_path"
    expect_wait_for_a_key
    ;;
  *)
    fail "no case $case"
    ;;
esac
echo "passed: $case"
