#!/bin/sh
# Runs a fuzz target from its seeds; what it finds goes to a fresh folder beside the first:
#   run_fuzz.sh TARGET SEEDS [MORE_SEEDS...] [libFuzzer options...]
# A failing input is saved as crash-*, leak-* or timeout-* in the current folder.
set -eu
target=$1 seeds=$2
shift 2
found="$seeds.found"
rm -rf "$found"
mkdir -p "$found"
options= more=
for arg in "$@"; do
  case $arg in
    -*) options="$options $arg" ;;
    *) more="$more $arg" ;;
  esac
done
# shellcheck disable=SC2086 # the lists are words
exec "$target" $options "$found" "$seeds" $more
