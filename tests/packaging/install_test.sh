#!/usr/bin/env bash
# The installed tree works on its own: cmake --install into a fresh prefix, then the installed
# k4pgpc finds its libraries, the module, its language libraries, the catalog and the help folders.
# Usage: install_test.sh BUILD_DIR CMAKE
set -euo pipefail
build="$1"
cmake="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
export K4_REGISTRY="$prefix/registry.db" K4_DEBUG_OUTPUT="$prefix/debug.txt"
unset K4_CATALOG DISPLAY WAYLAND_DISPLAY
k4pgpc="$prefix/bin/k4pgpc"
fail() { echo "FAIL: $*"; exit 1; }

[ -f "$prefix/share/applications/k4pgpc.desktop" ] || fail "no desktop entry"
grep -q '^Exec=k4pgpc' "$prefix/share/applications/k4pgpc.desktop" || fail "the desktop entry does not start k4pgpc"
for f in lib/k4epmpix/K4EPMPIX.so lib/k4epmpix/K4EPMPIA.so lib/k4epmpix/K4EPMPIB.so lib/k4epmpix/K4EPATDB.CHM; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
# The libraries come from the installation only, not from the build tree.
ldd "$k4pgpc" | grep -q "$build" && fail "k4pgpc uses the build tree's libraries"
"$k4pgpc" list | grep -q "PC Adapter(PROFIBUS)" || fail "the installed catalog's default access points are missing"
transcript="$(printf 'help\n' | "$k4pgpc" run "PC Adapter(MPI)" --script -)"
echo "$transcript" | grep -q '^help "K4EPATDB.CHM::/HIDD_PAGE_MPI.htm"$' || fail "the module did not run: $transcript"
[ -f "$prefix/lib/k4epmpix/K4EPATDB.CHM/HIDD_PAGE_MPI.htm" ] || fail "the help topic is not beside the module"
for letter in A B; do
  map="$prefix/lib/k4epmpix/K4EPATD$letter.CHM/context.map"
  grep -q '^64 = IDS_VALUE_TOO_LARGE.htm' "$map" || fail "no context map for the messages' help in $map"
  [ -f "$(dirname "$map")/IDS_VALUE_TOO_LARGE.htm" ] || fail "the message topic is not beside its context map"
done
"$k4pgpc" open "PC Adapter(MPI)" --screenshot "$prefix/sheet.png" 2>/dev/null || fail "the window did not open"
[ -s "$prefix/sheet.png" ] || fail "no picture"
echo "the installed tree works"
