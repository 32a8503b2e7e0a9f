#!/usr/bin/env bash
# Renders the pictures of this folder with k4pgpc on a fresh registry, without a display: the
# access point list, every page of the sheets of the default access points, a message box with
# Help and a read-only sheet. Usage: docs/screenshots/make_screenshots.sh [build/default/bin/k4pgpc]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
k4pgpc="${1:-$here/../../build/default/bin/k4pgpc}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export K4_REGISTRY="$work/registry.db" K4_DEBUG_OUTPUT="$work/debug.txt"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen
# The same serial ports on every machine: COM1 a UART the user may open ("#"), COM2 a USB serial
# adapter without access ("*").
mkdir -p "$work/sys/class/tty/ttyS0/device" "$work/sys/class/tty/ttyUSB0/device" "$work/dev"
echo 4 >"$work/sys/class/tty/ttyS0/type"
: >"$work/dev/ttyS0"
export K4_SYSFS_ROOT="$work/sys" K4_DEV_ROOT="$work/dev"

"$k4pgpc" open --screenshot "$here/main-window.png" 2>/dev/null
# The same window for a German user (no language setting yet: the store takes the locale's).
LC_ALL=de_DE.UTF-8 "$k4pgpc" open --screenshot "$here/main-window-de.png" 2>/dev/null

# The help window beside the sheet that asked for it, and a message box with the topic its Help
# opened, on a screen wide enough for both (the offscreen platform's screen from a file).
cat >"$work/screen.json" <<'JSON'
{ "screens": [ { "name": "screen", "x": 0, "y": 0, "width": 1400, "height": 900,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
printf 'help\n' >"$work/help.script"
QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" "$k4pgpc" open "PC Adapter(PROFIBUS)" \
  --script "$work/help.script" --screenshot "$here/help-beside-sheet.png" --desktop >/dev/null 2>&1
printf 'answer help\nanswer ok\ntype 1044 200\ntab 1\n' >"$work/box.script"
QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" "$k4pgpc" open "PC Adapter(PROFIBUS)" \
  --script "$work/box.script" --box-screenshot "$here/messagebox-with-its-help.png" --desktop >/dev/null 2>&1

name() { echo "$1" | tr -c 'A-Za-z0-9\n' '-' | tr 'A-Z' 'a-z' | sed 's/-*$//; s/--*/-/g'; }

shoot() { # device, number of the page, picture
  printf 'tab %s\n' "$2" >"$work/tab.script"
  "$k4pgpc" open "$1" --script "$work/tab.script" --screenshot "$3" >/dev/null 2>&1
}

for device in "PC Adapter(PROFIBUS)" "PC Adapter(MPI)" "PC Adapter(PPI)" "PC Adapter(Auto)" "PC/QS adapter(MPI)" \
              "PC/PPI cable(PPI)" "PC/PPI cable with modem(PPI)" "PPI card(PPI)"; do
  pages=$(printf 'dump\n' | "$k4pgpc" run "$device" --script - 2>/dev/null | sed -n 's/^sheet .* pages=\[\(.*\)\]$/\1/p' |
          tr ',' '\n' | wc -l)
  for ((i = 0; i < pages; ++i)); do
    shoot "$device" "$i" "$here/sheet-$(name "$device")-page$i.png"
  done
done


# The parameter-bound controls on their test page, and the box with Help that a value out of
# range brings up there.
shot="$(dirname "$k4pgpc")/qt_controls_shot"
[ -x "$shot" ] && "$shot" "$here/controls-test-page.png" "$here/messagebox-help.png" 2>/dev/null

# The detection page while a search runs (phase 2 after 3.6 s), and the results dialog, on the
# simulated driver's scenarios.
printf 'click 1094\nwait 3600\n' >"$work/search.script"
K4_DRIVER_SCENARIO=rate-then-all "$k4pgpc" open "PC Adapter(Auto)" --script "$work/search.script" \
  --screenshot "$here/detection-search-running.png" >/dev/null 2>&1
printf 'click 1094\nwait 100\n' >"$work/found.script"
K4_DRIVER_SCENARIO=profibus-found "$k4pgpc" open "PC Adapter(Auto)" --script "$work/found.script" \
  --screenshot "$here/detection-results.png" >/dev/null 2>&1

# The bus parameter sheet of the PROFIBUS page: only shown for a set profile, editable for the
# user-defined one (with the target rotation time when the network configuration is in use).
printf 'tab 0\nclick 1001\n' >"$work/busparams.script"
"$k4pgpc" open "PC Adapter(PROFIBUS)" --script "$work/busparams.script" \
  --screenshot "$here/sheet-bus-parameters-view.png" >/dev/null 2>&1
"$k4pgpc" set "PC Adapter(PROFIBUS)" busparam 3 >/dev/null
"$k4pgpc" set "PC Adapter(PROFIBUS)" DP_MODE false >/dev/null
"$k4pgpc" open "PC Adapter(PROFIBUS)" --script "$work/busparams.script" \
  --screenshot "$here/sheet-bus-parameters-edit.png" >/dev/null 2>&1
"$k4pgpc" set "PC Adapter(PROFIBUS)" busparam 0 >/dev/null
"$k4pgpc" set "PC Adapter(PROFIBUS)" DP_MODE true >/dev/null

# While a connection is open the pages only show their values.
"$k4pgpc" setndi "PC Adapter(PROFIBUS)" OpenConnection true
"$k4pgpc" open "PC Adapter(PROFIBUS)" --screenshot "$here/sheet-read-only.png" 2>/dev/null
"$k4pgpc" setndi "PC Adapter(PROFIBUS)" OpenConnection false
# k4pgpc's own windows in both languages: the list with its columns and filter, Rename, Duplicate
# and the result of Check, and the report of Print… and Export PDF….
dialogs="$(dirname "$k4pgpc")/gui_dialogs_shot"
[ -x "$dialogs" ] && "$dialogs" "$here" 2>/dev/null

# The help beside a sheet on a 1024x768 screen: on the part the sheet leaves free.
cat >"$work/small.json" <<'JSON'
{ "screens": [ { "name": "screen", "x": 0, "y": 0, "width": 1024, "height": 768,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
QT_QPA_PLATFORM="offscreen:configfile=$work/small.json" "$k4pgpc" open "PC Adapter(PROFIBUS)" \
  --script "$work/help.script" --screenshot "$here/help-beside-sheet-1024x768.png" --desktop >/dev/null 2>&1
ls "$here"/*.png
