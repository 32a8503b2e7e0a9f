#!/usr/bin/env bash
# The Debian package is whole and works on its own: CPack builds it into a temporary folder, its
# control data declares the shared libraries' packages, it holds every part a user needs, lintian
# finds no error in it (where lintian is installed), and the programs unpacked from it run on a
# registry of their own, the check with the rules the package ships.
# Usage: package_test.sh BUILD_DIR CPACK qt|noqt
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
[ "$gui" = qt ] && parts+=(./usr/share/applications/k4pgpc.desktop)
for f in "${parts[@]}"; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
# Nothing of the build machine: no test program, no benchmark, no static library.
if grep -E '_test$|bench|\.a$' <<<"$contents"; then fail "the package holds build-only files"; fi

if command -v lintian >/dev/null; then
  # Errors fail; warnings and notes are shown for the reader of the log.
  lintian --fail-on error --no-tag-display-limit "$deb" 2>&1 | grep -v 'running with root privileges' \
    || true
  lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
else
  echo "lintian is not installed: the package is not checked with it"
fi

dpkg-deb -x "$deb" "$work/root"
bin="$work/root/usr/bin"
export K4_REGISTRY="$work/registry.db" K4_DEBUG_OUTPUT="$work/debug.txt"
unset K4_CATALOG K4_COMMON_FILES DISPLAY WAYLAND_DISPLAY
# The unpacked programs use the unpacked libraries, not the build tree's.
ldd "$bin/k4pgpc" | grep -q "$build" && fail "k4pgpc uses the build tree's libraries"
list="$("$bin/k4pgpc" list)" || fail "k4pgpc list failed: $list"
grep -q $'^PC Adapter(PROFIBUS)\tL2\t' <<<"$list" || fail "the default access points are missing: $list"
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
echo "the package works: $(basename "$deb")"
