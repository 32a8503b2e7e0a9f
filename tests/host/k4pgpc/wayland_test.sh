#!/usr/bin/env bash
# k4pgpc on Wayland: under a headless compositor (weston) with only WAYLAND_DISPLAY set the list's
# window opens on Qt's Wayland plugin; a WAYLAND_DISPLAY where no compositor answers gives one
# line and exit 1, not Qt's abort.
# Usage: wayland_test.sh K4PGPC   (exit 77: weston or Qt's Wayland plugin is not installed)
set -euo pipefail
k4pgpc="$1"
command -v weston >/dev/null || { echo "SKIP: weston is not installed (scripts/deps.sh)"; exit 77; }
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  { echo "SKIP: Qt's Wayland plugin (qt6-wayland) is not installed"; exit 77; }
work="$(mktemp -d)"
weston_pid=""
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" K4_REGISTRY="$work/registry.db" K4_DEBUG_OUTPUT="$work/debug.txt"
export K4_SHM_PREFIX="${K4_SHM_PREFIX:-}wayland_" XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM DISPLAY
socket="k4-wayland-$$"
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston did not start: $(cat "$work/weston.log")"

WAYLAND_DISPLAY="$socket" QT_DEBUG_PLUGINS=1 "$k4pgpc" open --screenshot "$work/list.png" 2>"$work/err" ||
  fail "the list did not open on Wayland: $(grep -v 'qt.core' "$work/err" | tail -5)"
[ -s "$work/list.png" ] || fail "no picture of the list"
grep -q 'libqwayland-[a-z]*\.so" loaded library' "$work/err" || fail "Qt did not run on its Wayland plugin"

set +e
WAYLAND_DISPLAY="nobody-here-$$" "$k4pgpc" >"$work/out" 2>"$work/err"
code=$?
set -e
[ "$code" -eq 1 ] || fail "exit $code for a silent Wayland display: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line: $(cat "$work/err")"
grep -q 'Wayland display "nobody-here-[0-9]*" (WAYLAND_DISPLAY) does not answer' "$work/err" ||
  fail "the line does not name the display: $(cat "$work/err")"
rm -f /dev/shm/"${K4_SHM_PREFIX}"* 2>/dev/null || true
echo "k4pgpc works on Wayland"
