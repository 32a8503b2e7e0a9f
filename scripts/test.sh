#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal build, then the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets over
# their corpora for a bounded number of inputs (a few seconds; scripts/fuzz.sh runs them longer).
# K4_TEST_PRESETS="default" limits the run to one preset.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

presets=${K4_TEST_PRESETS:-"default sanitize fuzz"}
jobs=$(nproc)
for preset in $presets; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  QT_QPA_PLATFORM=offscreen ctest --preset "$preset" -j "$jobs"
done
