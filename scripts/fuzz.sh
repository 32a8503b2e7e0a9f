#!/usr/bin/env bash
# Runs the fuzz targets for longer than the suite does: FUZZ_SECONDS each (default 300), over the
# committed corpus and a work corpus in the build that grows from run to run; FUZZ_FORKS=N runs N
# processes per target. An input that makes a target fail (crash, leak, time-out, out of memory)
# is copied into the target's committed corpus, fuzz/corpus/TARGET/, so that the suite runs it
# from then on: mend the fault and commit both. See docs/fuzzing.md.
# Usage: scripts/fuzz.sh [TARGET...]   (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 8

seconds=${FUZZ_SECONDS:-300}
forks=${FUZZ_FORKS:-1}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in fuzz/corpus/*/; do
    targets+=("$(basename "$corpus")")
  done
fi

status=0
for target in "${targets[@]}"; do
  program="build/fuzz/bin/$target"
  [ -x "$program" ] || { echo "fuzz.sh: no fuzz target $target" >&2; exit 2; }
  work="build/fuzz/long/$target"
  findings="build/fuzz/findings/$target"
  mkdir -p "$work" "$findings"
  echo "== $target: $seconds s, $forks process(es) =="
  parallel=()
  [ "$forks" -gt 1 ] && parallel=(-fork="$forks" -ignore_crashes=0)
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/" \
    "${parallel[@]}" "$work" "fuzz/corpus/$target" || status=1
  for found in "$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-*; do
    [ -f "$found" ] || continue
    cp "$found" "fuzz/corpus/$target/"
    rm "$found"
    echo "fuzz.sh: kept $(basename "$found") in fuzz/corpus/$target/: it fails the suite until mended"
    status=1
  done
done
exit $status
