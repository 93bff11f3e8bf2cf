#!/usr/bin/env bash
# Runs build/bin/quarvel_visualizer as a user would, on a display of its own (run it under
# xvfb-run), with HOME and ODBCSYSINI as the caller set them. Waits for its window and for
# "$WAIT_FOR_LOG" in app.log; with PICK_FIRST_BID=1 clicks the first bid of the Bids tree and the
# "Takeoff" tab and waits until the viewer shows mesh pixels; then closes it through File > Exit.
# Prints "windows N" (visible windows of the program before the close), "mesh_fraction F" when a
# bid was picked, and "exit S" (the program's status). Every wait has a deadline of its own.
# With CLOSE_AFTER_PICK_AT="X Y" the program runs under a window manager (openbox) instead: the
# script clicks that point of the window (a bid's row) and at once closes the window as its close
# box does (Alt+F4), while the program is still busy with the pick; it then prints
# "read_to_exit_ms N", from the first sight of "Bid loaded: " in app.log to the program's end.
set -uo pipefail
bin="$1"
log="$HOME/.quarvel_visualizer/app.log"

# Polls `$@` every 0.1 s for at most 30 s; false when it never held.
until_true() {
  for _ in $(seq 1 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
window_of() { xdotool search --onlyvisible --pid "$1" --name "QUARVEL 3D Visualizer" 2>/dev/null | head -n 1; }
has_window() { [[ -n "$(window_of "$pid")" ]]; }
log_has() { grep -qF -- "$1" "$log" 2>/dev/null; }
# The share of the viewer's area that is darker than the light window colour around the meshes.
mesh_fraction() {
  import -window "$window" "$shot" 2>/dev/null &&
    convert "$shot" -crop 500x330+310+90 +repage -colorspace gray -threshold 60% -format "%[fx:1-mean]" info:
}
viewer_has_mesh() { [[ "$(mesh_fraction)" > "0.01" ]]; }

managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
if [[ -n "${CLOSE_AFTER_PICK_AT:-}" ]]; then
  openbox --sm-disable >/dev/null 2>&1 &
  manager=$!
  trap 'kill "$manager" 2>/dev/null' EXIT
  until_true managed || echo "no window manager"
fi

"$bin/quarvel_visualizer" 2>"$HOME/stderr.txt" &
pid=$!
if ! until_true has_window; then
  wait "$pid"
  echo "exit $?"
  exit 0
fi
window="$(window_of "$pid")"
until_true log_has "$WAIT_FOR_LOG" || echo "missing log line"
echo "windows $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)"
if [[ -n "${CLOSE_AFTER_PICK_AT:-}" ]]; then
  # What is typed before the window has the keyboard goes elsewhere.
  is_active() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "$window" ]]; }
  timeout 30 xdotool windowactivate --sync "$window"
  until_true is_active || echo "window not active"
  read -r x y <<<"$CLOSE_AFTER_PICK_AT"
  xdotool mousemove --window "$window" "$x" "$y" click 1
  xdotool key alt+F4
  read_end=""
  for _ in $(seq 1 3000); do
    [[ -z "$read_end" ]] && log_has "Bid loaded: " && read_end="$(date +%s%N)"
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  kill -0 "$pid" 2>/dev/null && echo "still running" && kill -KILL "$pid"
  wait "$pid"
  status=$?
  ended="$(date +%s%N)"
  [[ -n "$read_end" ]] && echo "read_to_exit_ms $(((ended - read_end) / 1000000))"
  echo "exit $status"
  exit 0
fi
if [[ "${PICK_FIRST_BID:-0}" == 1 ]]; then
  shot="$HOME/viewer.png"
  xdotool mousemove --window "$window" 200 94 click 1
  xdotool mousemove --window "$window" 92 41 click 1
  until_true viewer_has_mesh
  echo "mesh_fraction $(mesh_fraction)"
fi
# File > Exit: the last entry of the File menu.
visible_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
menu_open() { (($(visible_windows) > 1)); }
xdotool mousemove --window "$window" 20 10 click 1
until_true menu_open
xdotool key Up Return
wait "$pid"
echo "exit $?"
