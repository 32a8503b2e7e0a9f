#!/usr/bin/env bash
# The Debian package is whole and works on its own: CPack builds it into a temporary folder, its
# control data declares the shared libraries' packages, it holds every part a user needs and no
# maintainer script (its libraries are private), its programs and libraries are built with Debian's
# hardening flags (bind now, fortified functions), lintian finds neither error nor warning in it,
# and the programs unpacked from it run on a registry of their own, the check with the rules the
# package ships.
# Usage: package_test.sh BUILD_DIR CPACK qt|noqt   (exit 77, a skip, when lintian is not installed:
# everything else has been checked then)
set -euo pipefail
build="$1"
cpack="$2"
gui="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack did not make the package"; }
deb="$(ls "$work"/out/*.deb)"
[ -n "$deb" ] || fail "no .deb in $work/out"

# Dependencies come from the libraries the programs and the module need.
depends="$(dpkg-deb -f "$deb" Depends)"
needed=(libc6 libstdc++6 libsqlite3-0)
[ "$gui" = qt ] && needed+=(libqt6widgets6 qt6-qpa-plugins)
for p in "${needed[@]}"; do
  [[ ", $depends," == *", $p "* || ", $depends," == *", $p,"* ]] || fail "Depends lacks $p: $depends"
done

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
parts=(./usr/bin/k4pgpc ./usr/bin/k4reg ./usr/bin/k4trace
       ./usr/lib/k4epmpix/K4EPMPIX.so ./usr/lib/k4epmpix/K4EPMPIA.so ./usr/lib/k4epmpix/K4EPMPIB.so
       ./usr/lib/k4epmpix/K4EPATDA.CHM/IDH_CONTENTS.htm ./usr/lib/k4epmpix/K4EPATDB.CHM/IDH_CONTENTS.htm
       ./usr/share/k4epmpix/catalog/templates.json ./usr/share/k4epmpix/catalog/check/bus-rules.json
       ./usr/share/man/man1/k4pgpc.1.gz ./usr/share/man/man1/k4reg.1.gz ./usr/share/man/man1/k4trace.1.gz
       ./usr/share/icons/hicolor/scalable/apps/k4pgpc.svg
       ./usr/share/doc/k4epmpix/copyright ./usr/share/doc/k4epmpix/changelog.gz)
[ "$gui" = qt ] && parts+=(./usr/share/applications/k4pgpc.desktop ./usr/lib/k4epmpix/k4pgpc-window.so)
for f in "${parts[@]}"; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
# Nothing of the build machine: no test program, no benchmark, no static library.
if grep -E '_test$|bench|\.a$' <<<"$contents"; then fail "the package holds build-only files"; fi

# No ldconfig for the private libraries: the package has no maintainer scripts at all.
scripts="$(dpkg-deb -I "$deb" | grep -E '^ +[0-9]+ bytes, +[0-9]+ lines +(\*? *)(pre|post)(inst|rm)' || true)"
[ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"

lintian_missing=""
if command -v lintian >/dev/null; then
  # Errors and warnings fail; every tag is shown for the reader of the log.
  lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' \
    || true
  lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings"
else
  lintian_missing=yes
fi

dpkg-deb -x "$deb" "$work/root"
bin="$work/root/usr/bin"
# Debian's hardening: relocations resolved at start (bind now) in every program and library, and the
# C library's checked functions in the programs (fortify).
for elf in "$bin"/* "$work"/root/usr/lib/k4epmpix/*.so; do
  # (whole outputs first: grep -q would end the pipe early, and pipefail count that as a failure)
  dynamic="$(readelf -d "$elf")"
  grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$(basename "$elf") is not linked with -z now"
done
# (not in a build without the optimiser or with the sanitizers, which go without them)
fortified=yes
grep -qE '^CMAKE_BUILD_TYPE:[A-Z]+=Debug$|^K4_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" && fortified=""
for program in ${fortified:+k4pgpc k4reg k4trace}; do
  symbols="$(readelf --dyn-syms -W "$bin/$program")"
  grep -qE '__[a-z_]+_chk@' <<<"$symbols" ||
    fail "$program uses none of the C library's checked functions (_FORTIFY_SOURCE)"
done
export K4_REGISTRY="$work/registry.db" K4_DEBUG_OUTPUT="$work/debug.txt"
unset K4_CATALOG K4_COMMON_FILES DISPLAY WAYLAND_DISPLAY
# The unpacked programs use the unpacked libraries, not the build tree's.
ldd "$bin/k4pgpc" | grep -q "$build" && fail "k4pgpc uses the build tree's libraries"
list="$("$bin/k4pgpc" list)" || fail "k4pgpc list failed: $list"
grep -q $'^PC Adapter(PROFIBUS)\tL2\t' <<<"$list" || fail "the default access points are missing: $list"
# The window's part is found beside the unpacked libraries (its overview of --help is the window's).
if [ "$gui" = qt ]; then
  ldd "$work/root/usr/lib/k4epmpix/k4pgpc-window.so" | grep -q "$build" &&
    fail "the window part uses the build tree's libraries"
  help="$("$bin/k4pgpc" --help 2>&1)" || fail "k4pgpc --help failed: $help"
  grep -q '^usage: k4pgpc \[QT OPTIONS\]' <<<"$help" || fail "the unpacked k4pgpc did not load its window part: $help"
fi
[ -e "$K4_REGISTRY" ] || fail "the registry was not made where K4_REGISTRY says"
# The check finds its rules beside the unpacked catalog, passes a default access point and names a
# broken rule with its bound.
unset K4_CHECK_RULES
check="$("$bin/k4pgpc" check "PC Adapter(PROFIBUS)")" || fail "k4pgpc check failed: $check"
grep -q '^"PC Adapter(PROFIBUS)": nothing found' <<<"$check" || fail "check: $check"
"$bin/k4pgpc" set "PC Adapter(PROFIBUS)" tslot 70
check="$("$bin/k4pgpc" check "PC Adapter(PROFIBUS)")" && fail "check passed a slot time below max Tsdr + 15"
grep -q 'at least MaxTsdr + 15 = 75 bit times' <<<"$check" || fail "check: $check"
# The man pages are readable by man.
for page in k4pgpc k4reg k4trace; do
  zcat "$work/root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH ${page^^} 1" || fail "$page.1 is not a manual page"
done
if [ -n "$lintian_missing" ]; then
  echo "SKIP: lintian is not installed (scripts/deps.sh): the package works but was not checked with it"
  exit 77
fi
echo "the package works: $(basename "$deb")"
