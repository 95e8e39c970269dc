#!/usr/bin/env bash
# Checks the three release packages that scripts/package made, of the
# version the build was made as (CTest gives it):
#   tests/package/check_packages.sh DIST VERSION
# the .deb (lintian, its Depends, its files), the .tar.gz (the same files),
# the Windows .zip (exactly the program, the README and the licence; the
# program a stripped PE32 GUI file that needs no DLL beyond Windows' own),
# and last the .deb installed, started from PATH and removed again.
set -euo pipefail
tests=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$tests/../.." && pwd)
dist=$(realpath "${1:?usage: check_packages.sh DIST VERSION}")
version=${2:?usage: check_packages.sh DIST VERSION}
source "$top/scripts/lib.sh"
stop_on_error

deb=$dist/sorvanta_${version}_$(dpkg --print-architecture).deb
tgz=$dist/sorvanta-$version-linux-$(uname -m).tar.gz
zip=$dist/sorvanta-$version-win32.zip

work=$(mktemp -d /tmp/sorvanta-packages.XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0 failures=0
fail() { echo "FAIL: $*"; status=1; failures=$((failures + 1)); }
for f in "$deb" "$tgz" "$zip"; do [ -f "$f" ] || { echo "FAIL: no $f"; exit 1; }; done

echo "== $(basename "$deb")"
# Not a single tag, informational and pedantic ones included.
lintian --info --pedantic --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || fail "lintian failed"
if grep -v 'running with root privileges' "$work/lintian.log"; then fail "lintian: the tags above"; fi
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb's Version is $(dpkg-deb -f "$deb" Version), not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libgtk-3-0 libglib2.0-0; do
  grep -q -F ", $lib (>= " <<<", $depends" || fail "Depends has no versioned $lib: $depends"
done
# The C++ runtime is linked into the program (platform/vcl/gtk/CMakeLists.txt).
if grep -q -E '(^|, )libstdc\+\+6' <<<"$depends"; then fail "Depends names libstdc++6, the shared C++ runtime: $depends"; fi
dpkg-deb -x "$deb" "$work/deb"
/usr/bin/python3 "$tests/check_install.py" --version "$version" --root "$work/deb" --prefix usr || fail "the .deb's files"

echo "== $(basename "$tgz")"
mkdir "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz"
folder=$(basename "$tgz" .tar.gz)
[ "$(ls "$work/tgz")" = "$folder" ] || fail "the .tar.gz does not hold just the folder $folder/: $(ls "$work/tgz")"
/usr/bin/python3 "$tests/check_install.py" --version "$version" --root "$work/tgz/$folder" --prefix . || fail "the .tar.gz's files"
cmp -s "$work/deb/usr/bin/sorvanta" "$work/tgz/$folder/bin/sorvanta" || fail "the .tar.gz and the .deb hold different programs"

echo "== $(basename "$zip")"
failures_before=$failures
names=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$names" = "LICENSE.txt README.txt Sorvanta.exe " ] || fail "the .zip holds: $names"
unzip -q "$zip" -d "$work/zip"
cmp -s "$work/zip/README.txt" "$top/README.md" || fail "README.txt is not the README"
cmp -s "$work/zip/LICENSE.txt" "$top/LICENSE" || fail "LICENSE.txt is not the licence"
exe=$work/zip/Sorvanta.exe
"$top/tests/e2e/check_pe.sh" "$exe" i386 "$version" || fail "Sorvanta.exe in the .zip"
headers=$(i686-w64-mingw32-objdump -h -p "$exe")
grep -q 'symbols stripped' <<<"$headers" || fail "Sorvanta.exe keeps its symbols"
if grep -q -E '^ *[0-9]+ \.debug' <<<"$headers"; then fail "Sorvanta.exe has debug sections"; fi
# No time of linking, so that every build of the release gives the same file.
grep -q -x -E 'Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970' <<<"$(TZ=UTC0 LC_ALL=C i686-w64-mingw32-objdump -p "$exe")" ||
  fail "Sorvanta.exe's header holds a time: $(grep -m1 '^Time/Date' <<<"$headers")"
[ $failures -ne $failures_before ] ||
  echo "ok: $(basename "$zip"): Sorvanta.exe ($(stat -c %s "$exe") bytes, stripped), README.txt, LICENSE.txt"

echo "== installing $(basename "$deb")"
"$tests/deb_install_test.sh" "$deb" || fail "the installed package"

[ $status -eq 0 ] && echo "all package checks passed"
exit $status
