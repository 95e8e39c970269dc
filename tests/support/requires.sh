#!/bin/sh
# requires.sh [CHECK...] -- COMMAND [ARG...]
# Runs COMMAND once everything it needs is here; otherwise fails (status 1) and names
# what is missing and the Debian package that brings it, so that a suite that cannot
# run is a failure with a reason, never a test that quietly drops out.
#   --command NAME PACKAGE   a program on PATH (or an absolute path)
#   --file PATH PACKAGE      a file that must exist
#   --python MODULE PACKAGE  a module Debian's python3 can import
#   --device PATH WHAT       a device node that must be usable (e.g. /dev/fuse)
#   --i386                   this kernel (or a registered emulator) runs 32-bit x86 programs
missing=
lack() { missing="$missing
  $1"; }
while [ $# -gt 0 ]; do
  case $1 in
    --command)
      command -v "$2" >/dev/null 2>&1 || lack "the command $2 (install the package $3)"; shift 3 ;;
    --file)
      [ -e "$2" ] || lack "$2 (install the package $3)"; shift 3 ;;
    --python)
      /usr/bin/python3 -c "import $2" >/dev/null 2>&1 || lack "the Python module $2 (install the package $3)"; shift 3 ;;
    --device)
      if [ ! -c "$2" ]; then lack "the device $2 ($3)"
      elif ! (: <"$2") 2>/dev/null; then lack "access to the device $2 ($3)"; fi
      shift 3 ;;
    --i386)
      "$(dirname "$0")/runs_i386" ||
        lack "a way to run 32-bit x86 programs (the kernel cannot; scripts/test registers qemu-i386)"
      shift ;;
    --) shift; break ;;
    *) echo "requires.sh: unknown check $1" >&2; exit 2 ;;
  esac
done
if [ -n "$missing" ]; then
  echo "cannot run this test: missing$missing" >&2
  exit 1
fi
[ $# -gt 0 ] || { echo "requires.sh: no command given" >&2; exit 2; }
exec "$@"
