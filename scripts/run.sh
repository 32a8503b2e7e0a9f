#!/usr/bin/env bash
# Installs what is missing, builds, and starts k4pgpc, the access point list with its property
# sheets. Without a display it prints the access points and says how to get the window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
echo "== configuring build/default =="
cmake --preset default >/dev/null
# The first build takes a few minutes; the build tool's [done/all] lines show how far it is.
echo "== building k4pgpc and the module ($(nproc) jobs) =="
cmake --build --preset default -j "$(nproc)"
echo "== starting $PWD/build/default/bin/k4pgpc =="
exec "$PWD/build/default/bin/k4pgpc" "$@"
