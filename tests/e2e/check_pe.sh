#!/usr/bin/env bash
# Checks the Windows program as it is shipped: the right kind of PE file, a
# GUI program, its built-in data present, and no DLL that Windows does not
# bring itself (a mingw runtime DLL would be missing on the user's machine),
# and the version it says it is.
#   tests/e2e/check_pe.sh PROGRAM.exe i386 VERSION     (PE32, i386: the release)
#   tests/e2e/check_pe.sh PROGRAM.exe x86-64 VERSION   (PE32+, the one Wine runs here)
set -euo pipefail

exe=${1:?usage: check_pe.sh PROGRAM.exe i386|x86-64 VERSION}
machine=${2:?usage: check_pe.sh PROGRAM.exe i386|x86-64 VERSION}
version=${3:?usage: check_pe.sh PROGRAM.exe i386|x86-64 VERSION}
case $machine in
  i386)   prefix=i686-w64-mingw32;   format=pei-i386;   magic='010b	(PE32)' ;;
  x86-64) prefix=x86_64-w64-mingw32; format=pei-x86-64; magic='020b	(PE32+)' ;;
  *) echo "unknown machine $machine" >&2; exit 2 ;;
esac
objdump=${OBJDUMP:-$prefix-objdump}
windres=${WINDRES:-$prefix-windres}

# DLLs every supported Windows has in its system folder.
system_dlls='advapi32 comctl32 comdlg32 gdi32 gdiplus imm32 kernel32 msimg32 msvcrt ole32 oleaut32
             shell32 shlwapi user32 uxtheme version windowscodecs'

status=0
fail() { echo "FAIL: $exe: $*"; status=1; }

headers=$("$objdump" -p "$exe" 2>&1) || { echo "FAIL: $exe: not a $format file: $headers"; exit 1; }
grep -q "file format $format\$" <<<"$headers" || fail "not $format: $(grep -m1 'file format' <<<"$headers")"
grep -q "^Magic[[:space:]]*$magic" <<<"$headers" || fail "optional header is not $magic"
grep -q '^Subsystem[[:space:]]*00000002[[:space:]]*(Windows GUI)' <<<"$headers" ||
  fail "subsystem is not Windows GUI: $(grep -m1 '^Subsystem' <<<"$headers")"

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
[ -n "$imports" ] || fail "no imports found"
for dll in $imports; do
  name=$(tr '[:upper:]' '[:lower:]' <<<"${dll%.*}")
  case " $(echo $system_dlls) " in
    *" $name "*) ;;
    *) case $name in
         api-ms-win-*) ;;  # the Universal C runtime's forwarders, which Windows 10 and later bring
         libstdc++*|libgcc_s*|libwinpthread*|libssp*) fail "imports the mingw runtime DLL $dll (link it statically)" ;;
         *) fail "imports $dll, which Windows does not ship" ;;
       esac ;;
  esac
done

resources=$("$windres" -i "$exe" -O rc 2>/dev/null |
  grep -E '^(/\* Type|"[A-Z0-9]+" |[0-9]+ VERSIONINFO|      VALUE)' || true)
grep -q '"TFORM1" RCDATA' <<<"$resources" || fail "no TFORM1 form description"
grep -q '"MAINICON" 14' <<<"$resources" || fail "no MAINICON icon"
grep -q '/\* Type: 24' <<<"$resources" || fail "no manifest"
grep -q "VALUE \"FileVersion\", \"$version\"" <<<"$resources" || fail "no version information $version"
grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resources" || fail "no product version $version"

if [ $status -eq 0 ]; then echo "ok: $exe ($format, Windows GUI, imports: $(echo $imports))"; fi
exit $status
