#!/usr/bin/env bash
# Runs one fuzz target as a test: every input of its committed corpus, then RUNS further inputs
# from a fixed seed, so that the run is the same each time. What the fuzzer finds on the way goes
# to a work folder of the build, never into the committed corpus.
# Usage: run_fuzzer.sh TARGET CORPUS_DIR WORK_DIR RUNS
set -euo pipefail
target="$1"
corpus="$2"
work="$3"
runs="$4"
rm -rf "$work"
mkdir -p "$work"
# The first folder receives new inputs; the corpus is only read.
exec "$target" -seed=1 -runs="$runs" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/" \
  -print_final_stats=1 "$work" "$corpus"
