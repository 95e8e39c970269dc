#!/usr/bin/env bash
# Checks that a release can be rebuilt by anyone to the same bytes:
#   tests/package/reproducible.sh                 package twice, compare
#   tests/package/reproducible.sh --against DIST  compare DIST, packaged from this
#                                                 tree, with one more run; where the
#                                                 tree has uncommitted changes, DIST
#                                                 is not of its commit: then it says
#                                                 so and packages twice
# Each run is ./scripts/package on a clean clone of this tree's commit, in a
# folder of its own. The second one differs from the first in all that must
# not matter: the folder's name and depth, the umask (077, so the clone's files
# are private), the time zone (XYZ-13:45), the compiler cache (off) and the
# time. Every file in both dists must be the same, byte for byte. Where one is
# not, diffoscope's report of it is shown and kept in build/reproducible/.
set -euo pipefail
tests=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$tests/../.." && pwd)
out=$top/build/reproducible

against=
case ${1:-} in
  --against) against=$(realpath "${2:?usage: reproducible.sh [--against DIST]}") ;;
  "") ;;
  *) echo "usage: reproducible.sh [--against DIST]" >&2; exit 2 ;;
esac

commit=$(git -C "$top" rev-parse HEAD)
if [ -n "$against" ]; then
  [ -f "$against/SHA256SUMS" ] || { echo "FAIL: $against has no SHA256SUMS: not a dist of ./scripts/package"; exit 1; }
  dirty=$(git -C "$top" status --porcelain)
  if [ -n "$dirty" ]; then
    printf '== the tree has uncommitted changes, so %s is not of commit %s: packaging that commit twice instead\n' \
      "${against#"$top/"}" "${commit:0:12}"
    against=
  fi
fi

work=$(mktemp -d /tmp/sorvanta-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"

# package_clone FOLDER: ./scripts/package on a clean clone of the commit in FOLDER,
# in the caller's umask and environment; its log goes to build/reproducible/.
package_clone() {
  local dir=$1 log
  log=$out/package-$(basename "$dir").log
  git clone -q --no-hardlinks "$top" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  echo "== ./scripts/package in $dir (umask $(umask), TZ=${TZ:-unset})"
  # Nothing of the caller's packaging settings: the clone takes its time from its commit.
  if ! env -u PACKAGE_LINUX_BUILD -u PACKAGE_WIN32_BUILD -u PACKAGE_WEB_BUILD -u PACKAGE_BUILDS -u PACKAGE_DIST -u SOURCE_DATE_EPOCH \
       "$dir/scripts/package" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "FAIL: ./scripts/package failed in $dir (log: ${log#"$top/"})"
    return 1
  fi
}

if [ -n "$against" ]; then
  first=$against
else
  (umask 022 && package_clone "$work/first")
  first=$work/first/dist
fi
sleep 2   # a later time, to the second, than the first run's
(umask 077 && export TZ=XYZ-13:45 CCACHE_DISABLE=1 && package_clone "$work/elsewhere/a/deeper/second-place")
second=$work/elsewhere/a/deeper/second-place/dist

status=0
names_first=$(cd "$first" && find . -maxdepth 1 -type f -printf '%P\n' | sort)
names_second=$(cd "$second" && find . -maxdepth 1 -type f -printf '%P\n' | sort)
if [ "$names_first" != "$names_second" ]; then
  echo "FAIL: the two runs made different files:"
  diff <(echo "$names_first") <(echo "$names_second") || true
  status=1
fi
for name in $names_first; do
  [ -f "$second/$name" ] || continue
  if cmp -s "$first/$name" "$second/$name"; then
    echo "identical: $name ($(sha256sum "$first/$name" | cut -c1-16)...)"
    continue
  fi
  status=1
  echo "FAIL: $name differs between the two runs"
  report=$out/$name.diffoscope.txt
  if command -v diffoscope >/dev/null; then
    diffoscope --text "$report" "$first/$name" "$second/$name" >/dev/null 2>&1 || true
    head -n 200 "$report"
    [ "$(wc -l <"$report")" -le 200 ] || echo "... (the whole report: ${report#"$top/"})"
  else
    echo "no diffoscope here (Debian's diffoscope-minimal): the first bytes that differ:"
    cmp -l "$first/$name" "$second/$name" | head -n 20 | tee "$out/$name.cmp.txt" || true
  fi
done
[ $status -eq 0 ] && echo "ok: both runs gave the same $(wc -w <<<"$names_first") files, byte for byte"
exit $status
