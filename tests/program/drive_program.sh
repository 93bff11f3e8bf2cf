#!/usr/bin/env bash
# Runs build/bin/quarvel_visualizer as a user would, on a display of its own (run it under
# tests/run-on-own-display), with HOME and ODBCSYSINI as the caller set them. Waits for its window
# and for each line of "$WAIT_FOR_LOG" in app.log (lines that the program's workers write come at
# a time of their own); with PICK_FIRST_BID=1 clicks the first bid of the Bids tree and the
# "Takeoff" tab and waits until the viewer shows mesh pixels; with CLOSE_DATABASE=1 then closes the
# first database through File > Close; and ends the program through File > Exit.
# Prints "windows N" (visible windows of the program before the close), "mesh_fraction F" when a
# bid was picked, and "exit S" (the program's status).
# With CLOSE_AFTER_PICK_AT="X Y" the program runs under a window manager (openbox) instead: the
# script clicks that point of the window (a bid's row) and at once closes the window as its close
# box does (Alt+F4), while the program is still busy with the pick; it then prints
# "read_to_exit_ms N", from the first sight of "Bid loaded: " in app.log to the program's end.
# Every wait has a deadline: one that passes prints "gave up waiting for WHAT" and the script goes
# on to the program's end, killing it if it must, so that a hang shows as what was waited for. A
# wait that the program's end makes hopeless stops at once, with "gave up waiting for WHAT: the
# program ended with status S". The program's standard error, kept in $HOME/stderr.txt, is
# repeated on the script's own at its end.
set -uo pipefail
bin="$1"
log="$HOME/.quarvel_visualizer/app.log"

# Long enough for a loaded machine or a sanitizer's build, while a wait that succeeds returns at
# once.
DEADLINE=60
# What a program still busy with a huge pick may take to end after its close: enough to tell a
# slow end from one that never comes.
END_DEADLINE=180

pid=""
status=""
# True once the program, started, has ended; sets `status` to its exit status the first time.
program_ended() {
  [[ -n "$status" ]] && return 0
  [[ -n "$pid" ]] && ! kill -0 "$pid" 2>/dev/null || return 1
  wait "$pid"
  status=$?
}

# Runs a command that asks the X server, which may never answer (ImageMagick's import of a window
# that goes away meanwhile, say); once the program has ended, none is asked: its windows are gone.
ask_x() { ! program_ended && timeout 20 "$@"; }

# Polls `$@` every 0.1 s until it holds; false, with what it waited for, once DEADLINE has passed
# or the program has ended without it holding.
wait_for() {
  local what=$1 end=$((SECONDS + DEADLINE))
  shift
  until "$@"; do
    if program_ended; then
      # What held just as the program ended.
      "$@" && return 0
      echo "gave up waiting for $what: the program ended with status $status"
      return 1
    fi
    if ((SECONDS >= end)); then
      echo "gave up waiting for $what"
      return 1
    fi
    sleep 0.1
  done
}

# Waits for the program's end for at most `$1` seconds, running the rest of the arguments at every
# look, and kills it once they have passed; sets `status` to the program's.
end_of_program() {
  local end=$((SECONDS + $1))
  shift
  until program_ended; do
    "$@"
    if ((SECONDS >= end)); then
      echo "gave up waiting for the program to end"
      kill -KILL "$pid"
      wait "$pid"
      status=$?
      break
    fi
    sleep 0.02
  done
}

# The program's standard error, after the script's output, where a failed test shows both.
show_errors() {
  [[ -s "$HOME/stderr.txt" ]] || return 0
  echo "the program's standard error:" >&2
  cat "$HOME/stderr.txt" >&2
}
trap show_errors EXIT

window_of() { ask_x xdotool search --onlyvisible --pid "$1" --name "QUARVEL 3D Visualizer" 2>/dev/null | head -n 1; }
has_window() { [[ -n "$(window_of "$pid")" ]]; }
shown_or_ended() { has_window || program_ended; }
log_has() { grep -qF -- "$1" "$log" 2>/dev/null; }
visible_windows() { ask_x xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
# The share of the viewer's area that is darker than the light window colour around the meshes.
mesh_fraction() {
  ask_x import -window "$window" "$shot" 2>/dev/null &&
    convert "$shot" -crop 500x330+310+90 +repage -colorspace gray -threshold 60% -format "%[fx:1-mean]" info:
}
viewer_has_mesh() { [[ "$(mesh_fraction)" > "0.01" ]]; }

managed() { ask_x xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
if [[ -n "${CLOSE_AFTER_PICK_AT:-}" ]]; then
  openbox --sm-disable >/dev/null 2>&1 &
  manager=$!
  trap 'kill "$manager" 2>/dev/null; show_errors' EXIT
  wait_for "the window manager" managed
fi

"$bin/quarvel_visualizer" 2>"$HOME/stderr.txt" &
pid=$!
wait_for "the program's window" shown_or_ended
if ! has_window; then
  end_of_program 10
  echo "exit $status"
  exit 0
fi
window="$(window_of "$pid")"
while IFS= read -r awaited; do
  [[ -n "$awaited" ]] && wait_for "\"$awaited\" in app.log" log_has "$awaited"
done <<<"$WAIT_FOR_LOG"
echo "windows $(visible_windows)"
if [[ -n "${CLOSE_AFTER_PICK_AT:-}" ]]; then
  # What is typed before the window has the keyboard goes elsewhere.
  is_active() { [[ "$(ask_x xdotool getactivewindow 2>/dev/null)" == "$window" ]]; }
  ask_x xdotool windowactivate --sync "$window"
  wait_for "the window to have the keyboard" is_active
  read -r at_x at_y <<<"$CLOSE_AFTER_PICK_AT"
  ask_x xdotool mousemove --window "$window" "$at_x" "$at_y" click 1
  ask_x xdotool key alt+F4
  read_end=""
  note_read() { [[ -n "$read_end" ]] || ! log_has "Bid loaded: " || read_end="$(date +%s%N)"; }
  end_of_program "$END_DEADLINE" note_read
  ended="$(date +%s%N)"
  # Read and ended between two looks.
  [[ -z "$read_end" ]] && log_has "Bid loaded: " && read_end=$ended
  [[ -n "$read_end" ]] && echo "read_to_exit_ms $(((ended - read_end) / 1000000))"
  echo "exit $status"
  exit 0
fi
if [[ "${PICK_FIRST_BID:-0}" == 1 ]]; then
  shot="$HOME/viewer.png"
  ask_x xdotool mousemove --window "$window" 200 94 click 1
  ask_x xdotool mousemove --window "$window" 92 41 click 1
  wait_for "mesh pixels in the viewer" viewer_has_mesh
  echo "mesh_fraction $(mesh_fraction)"
fi
menu_open() { (($(visible_windows) > 1)); }
if [[ "${CLOSE_DATABASE:-0}" == 1 ]] && ! program_ended; then
  # File > Close, the third entry of the File menu, with the database's row of the Bids tab
  # selected.
  ask_x xdotool mousemove --window "$window" 35 41 click 1
  ask_x xdotool mousemove --window "$window" 100 80 click 1
  ask_x xdotool mousemove --window "$window" 20 10 click 1
  wait_for "the File menu" menu_open
  ask_x xdotool key Down Down Down Return
  wait_for "the database's close in app.log" log_has "Last file unloaded, all data reset"
fi
# File > Exit: the last entry of the File menu.
ask_x xdotool mousemove --window "$window" 20 10 click 1
wait_for "the File menu" menu_open
ask_x xdotool key Up Return
end_of_program "$DEADLINE"
echo "exit $status"
