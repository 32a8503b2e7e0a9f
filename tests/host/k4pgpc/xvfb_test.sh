#!/usr/bin/env bash
# k4pgpc under a real X server (Xvfb): the window platform Qt takes on a desktop, not the offscreen
# one of the other tests. The display check lets a live server through, the sheet plays a script
# with its help beside it, and the list's window opens and is pictured.
# Usage: xvfb_test.sh K4PGPC   (exit 77: xvfb-run is not installed, the test is skipped)
set -euo pipefail
k4pgpc="$1"
command -v xvfb-run >/dev/null || { echo "xvfb-run not installed"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export K4_REGISTRY="$work/registry.db" K4_DEBUG_OUTPUT="$work/debug.txt" K4_SHM_PREFIX="${K4_SHM_PREFIX:-}xvfb_"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

printf 'help\ntab 1\n' >"$work/help.script"
out="$(xvfb-run -a -s "-screen 0 1400x900x24" "$k4pgpc" open "PC Adapter(PROFIBUS)" \
  --script "$work/help.script" --screenshot "$work/sheet.png" --desktop 2>"$work/err")" ||
  fail "the sheet did not run under X: $out $(cat "$work/err")"
echo "$out" | grep -q '^help "K4EPATDB.CHM::/HIDD_PAGE_L2.htm"$' || fail "no help asked: $out"
echo "$out" | grep -q '^page 1 "Local Connection" active$' || fail "the page did not change: $out"
echo "$out" | grep -q '^result 2$' || fail "the sheet did not end: $out"
[ -s "$work/sheet.png" ] || fail "no picture of the sheet with its help"
xvfb-run -a "$k4pgpc" open --screenshot "$work/list.png" 2>"$work/err" || fail "the list did not open: $(cat "$work/err")"
[ -s "$work/list.png" ] || fail "no picture of the list"
grep -q "xcb" "$work/err" && fail "Qt complained about the X server: $(cat "$work/err")"
for objects in "${XDG_RUNTIME_DIR:+$XDG_RUNTIME_DIR/k4trace}" "/dev/shm/k4trace.u$(id -u)"; do
    [ -z "$objects" ] || rm -f "$objects/${K4_SHM_PREFIX}"* 2>/dev/null || true
done
echo "k4pgpc works under X"
