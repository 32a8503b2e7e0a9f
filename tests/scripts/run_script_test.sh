#!/usr/bin/env bash
# scripts/run.sh as a newcomer meets it: the build shows its progress, and the program it starts is
# the one it built, by its full path. The build tools are stand-ins here (the real build is the
# suite's own); the script itself is the one of the source tree.
# Usage: run_script_test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$tree/scripts" "$tree/fakebin"
cp "$source_dir/scripts/run.sh" "$tree/scripts/run.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$tree/scripts/deps.sh"
cat >"$tree/fakebin/cmake" <<'FAKE'
#!/usr/bin/env bash
# Configures silently; builds with the progress lines a build tool prints, then leaves a program.
if [ "$1" = "--build" ]; then
  echo "[1/2] Building CXX object host/k4pgpc/main.cpp.o"
  echo "[2/2] Linking CXX executable bin/k4pgpc"
  mkdir -p build/default/bin
  printf '#!/usr/bin/env bash\necho "k4pgpc ran: $*"\n' >build/default/bin/k4pgpc
  chmod +x build/default/bin/k4pgpc
fi
exit 0
FAKE
chmod +x "$tree/scripts/run.sh" "$tree/scripts/deps.sh" "$tree/fakebin/cmake"

out="$(cd / && PATH="$tree/fakebin:$PATH" "$tree/scripts/run.sh" list 2>&1)" || fail "run.sh failed: $out"
echo "$out" | grep -q '^\[1/2\] Building' || fail "no build progress: $out"
echo "$out" | grep -q '^\[2/2\] Linking' || fail "no build progress: $out"
echo "$out" | grep -qF "== starting $tree/build/default/bin/k4pgpc ==" || fail "the program is not named by its path: $out"
echo "$out" | grep -q '^k4pgpc ran: list$' || fail "the built program did not get the arguments: $out"

# A build that fails stops the script with the build's own message.
printf '#!/usr/bin/env bash\n[ "$1" = "--build" ] && { echo "main.cpp:1: error: broken"; exit 1; }\nexit 0\n' \
  >"$tree/fakebin/cmake"
rm -rf "$tree/build"
if out="$(cd / && PATH="$tree/fakebin:$PATH" "$tree/scripts/run.sh" 2>&1)"; then
  fail "a failed build started the program: $out"
fi
echo "$out" | grep -q "error: broken" || fail "the build's message is hidden: $out"
echo "run.sh shows its progress and starts what it built"
