#!/usr/bin/env bash
# Checks dist/SHA256SUMS as a user checks a download with it:
#   tests/package/check_sums.sh [DIST]        (default: dist)
# It names every other file in DIST, by name alone, in sha256sum's form;
# `sha256sum -c` passes on DIST as it is; and a copy of DIST where one byte of
# one file is changed fails it, naming that file, for each file in turn.
set -euo pipefail
tests=$(cd "$(dirname "$0")" && pwd)
dist=$(realpath "${1:-$tests/../../dist}")
sums=$dist/SHA256SUMS

status=0
fail() { echo "FAIL: $*"; status=1; }
[ -f "$sums" ] || { echo "FAIL: no $sums"; exit 1; }

listed=$(sed -E 's/^[0-9a-f]{64}  //' "$sums")
grep -vqE '^[0-9a-f]{64}  [^/]+$' "$sums" &&
  fail "SHA256SUMS has lines that are not a SHA-256 and a bare file name: $(grep -vE '^[0-9a-f]{64}  [^/]+$' "$sums")"
present=$(cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort)
[ "$(LC_ALL=C sort <<<"$listed")" = "$present" ] ||
  fail "SHA256SUMS lists [$(echo $listed)], the folder holds [$(echo $present)]"

(cd "$dist" && sha256sum -c --strict --quiet SHA256SUMS) || fail "sha256sum -c SHA256SUMS fails on $dist"

work=$(mktemp -d /tmp/sorvanta-sums.XXXXXX)
trap 'rm -rf "$work"' EXIT
for name in $listed; do
  [ -f "$dist/$name" ] || continue
  rm -rf "$work/dist"
  cp -r "$dist" "$work/dist"
  # The middle byte, turned into another value.
  size=$(stat -c %s "$work/dist/$name")
  offset=$((size / 2))
  byte=$(od -An -tu1 -j "$offset" -N1 "$work/dist/$name" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
    dd of="$work/dist/$name" bs=1 seek="$offset" conv=notrunc status=none
  if result=$(cd "$work/dist" && sha256sum -c --strict SHA256SUMS 2>&1); then
    fail "sha256sum -c passes with byte $offset of $name changed"
  elif ! grep -qx "$name: FAILED" <<<"$result"; then
    fail "with byte $offset of $name changed, sha256sum -c does not name it: $result"
  fi
done
[ $status -eq 0 ] && echo "ok: SHA256SUMS checks the $(wc -w <<<"$listed") files of ${dist}, and a changed byte in any of them fails it"
exit $status
