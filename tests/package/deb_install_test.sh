#!/usr/bin/env bash
# Installs the .deb, starts the installed sorvanta from PATH on a private Xvfb,
# sees its window, removes the package and checks that nothing stays behind.
#   tests/package/deb_install_test.sh dist/sorvanta_VERSION_amd64.deb
# As root, on a machine without sorvanta and where the package's dependencies
# are all installed already, it installs into the system (apt-get, then purge);
# anywhere else it unpacks the package into a throwaway root with dpkg -x.
# Either way the machine is left as it was, also when a step fails.
set -euo pipefail

deb=$(realpath "${1:?usage: deb_install_test.sh PACKAGE.deb}")
# The window names the version the package says it is.
caption="Sorvanta - $(dpkg-deb -f "$deb" Version)"
apt_opts=(-y -qq -o DPkg::Lock::Timeout=600)

work=$(mktemp -d /tmp/sorvanta-deb-test.XXXXXX)
installed=0 xvfb_pid= program_pid=
cleanup() {
  local status=$?
  set +e  # every step of the clean-up runs, whatever fails
  for pid in $program_pid $xvfb_pid; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  if [ $installed -eq 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_opts[@]}" sorvanta >/dev/null 2>&1 ||
      echo "FAIL: could not purge sorvanta again: run apt-get purge sorvanta"
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() { echo "FAIL: $*"; exit 1; }

# One run at a time on this machine: two would install and purge under each other.
if [ "$(id -u)" -eq 0 ]; then
  exec 9>/run/lock/sorvanta-deb-test.lock
  flock -w 900 9 || fail "another package test holds /run/lock/sorvanta-deb-test.lock"
fi

# The package's files, and its folders that the system does not have yet: after
# the purge, every one of them must be gone.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$' | grep -v '^/$' >"$work/listed"
new_paths=()
while IFS= read -r path; do
  [ -e "$path" ] || new_paths+=("$path")
done <"$work/listed"

mode=prefix
if [ "$(id -u)" -eq 0 ] && ! dpkg-query -W -f='${Status}' sorvanta 2>/dev/null | grep -q 'ok installed'; then
  # Only sorvanta itself may be installed: a dependency pulled in would stay behind.
  plan=$(apt-get install -s -o Debug::NoLocking=1 "$deb" 2>/dev/null | grep '^Inst ' || true)
  if [ "$plan" = "$(grep '^Inst sorvanta ' <<<"$plan")" ] && [ -n "$plan" ]; then mode=system; fi
fi

if [ $mode = system ]; then
  while IFS= read -r path; do
    if [ -e "$path" ] && [ ! -d "$path" ]; then fail "$path exists already: installing would replace it"; fi
  done <"$work/listed"
  echo "installing $(basename "$deb") into the system"
  installed=1
  DEBIAN_FRONTEND=noninteractive apt-get install "${apt_opts[@]}" "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install $deb"; }
  search_path=/usr/local/bin:/usr/bin:/bin
else
  echo "unpacking $(basename "$deb") into a throwaway root (not root, sorvanta installed already, or it would bring more packages)"
  dpkg-deb -x "$deb" "$work/root"
  search_path=$work/root/usr/bin:/usr/local/bin:/usr/bin:/bin
fi

program=$(PATH=$search_path command -v sorvanta) || fail "sorvanta is not on PATH after installing"
case $mode in
  system) [ "$program" = /usr/bin/sorvanta ] || fail "sorvanta on PATH is $program, not /usr/bin/sorvanta" ;;
  prefix) [ "$program" = "$work/root/usr/bin/sorvanta" ] || fail "sorvanta on PATH is $program" ;;
esac

# A bare X server is enough to see the window map.
exec 8> >(cat >"$work/display")
Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 8>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$work/display")
[ "$display" != : ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
# Started the way a launcher would: by name, from PATH, with a clean environment.
env -i PATH="$search_path" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DISPLAY="$display" \
  NO_AT_BRIDGE=1 sorvanta >"$work/program.log" 2>&1 &
program_pid=$!

export DISPLAY=$display
window=$(timeout 60 xdotool search --sync --onlyvisible --name "^${caption}\$" | head -n1) ||
  { cat "$work/program.log"; fail "no visible window \"$caption\" within 60 s"; }
xwininfo -id "$window" | grep -q 'Map State: IsViewable' || fail "the window \"$caption\" is not mapped"
wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)", "\([^"]*\)"$/\2/p')
startup_class=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/org.sorvanta.Sorvanta.desktop |
  sed -n 's/^StartupWMClass=//p')
[ "$wm_class" = "$startup_class" ] ||
  fail "the window's class is \"$wm_class\" but the desktop entry says StartupWMClass=$startup_class"
echo "ok: $program shows \"$caption\" on $display (window $window, class $wm_class)"

kill "$program_pid"; wait "$program_pid" 2>/dev/null || true; program_pid=
kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=

if [ $mode = system ]; then
  DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_opts[@]}" sorvanta >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get purge sorvanta"; }
  installed=0
  if dpkg-query -W sorvanta >/dev/null 2>&1; then fail "dpkg still knows sorvanta after the purge"; fi
  left=()
  while IFS= read -r path; do
    [ -d "$path" ] || [ ! -e "$path" ] || left+=("$path")
  done <"$work/listed"
  for path in "${new_paths[@]}"; do [ ! -e "$path" ] || left+=("$path"); done
  [ ${#left[@]} -eq 0 ] || fail "left behind after the purge: ${left[*]}"
  echo "ok: purged; none of its $(wc -l <"$work/listed") paths stays behind"
fi
