#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the GUI need; only those that are missing.
# The same list, with the reason for each package, is in the README.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config   # build
  binutils                           # objdump: a test reads the code of a disabled trace point
  libsqlite3-dev                     # the registry
  nlohmann-json3-dev                 # the device catalog reader
  libgtest-dev libgmock-dev          # tests
  libbenchmark-dev                   # benchmarks
  libspdlog-dev                      # the peer of the trace benchmark (bench/trace)
  qt6-base-dev                       # the Qt front end
  libqt6svg6                         # the window's icon (an SVG)
  xvfb xauth                         # the GUI without a real display; the test of k4pgpc under X
  qt6-wayland weston                 # the window on Wayland; the test of k4pgpc under a headless compositor
  clang-format                       # formatting
  clang-14 libclang-rt-14-dev        # the fuzz targets: clang with libFuzzer and its sanitizers
  dpkg-dev file                      # the Debian package: dpkg-shlibdeps, CPack's file type test
  lintian                            # the package test checks the .deb with it
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
