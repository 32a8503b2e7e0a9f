#!/usr/bin/env bash
# Installs what is missing, builds, and starts k4pgpc, the access point list with its property
# sheets. Without a display it prints the access points and says how to get the window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null

exec build/default/bin/k4pgpc "$@"
