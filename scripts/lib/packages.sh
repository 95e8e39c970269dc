# Debian's packages: which are missing, and installing them.

build_packages=(build-essential g++ cmake ninja-build pkg-config libgtk-3-dev ccache)
# emscripten brings Debian's nodejs with it where no node is installed.
web_packages=(cmake ninja-build python3 emscripten binaryen)
# The browsers the page is tested in: Chromium, Firefox, and WebKit (MiniBrowser, on Xvfb with a
# session bus of its own).
browser_packages=(chromium firefox-esr webkit2gtk-driver xvfb dbus-daemon)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# The packages of the list that are not installed yet.
missing_packages() {
  local pkg
  for pkg in "$@"; do installed "$pkg" || printf '%s\n' "$pkg"; done
}

# Says up front, before any work, when installing is needed and this script can
# neither act as root nor use sudo.
require_root_for() {
  [ $# -eq 0 ] && return 0
  [ "$(id -u)" -eq 0 ] && return 0
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then return 0; fi
  if command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
    say "installing needs root: sudo will ask for your password (for: $*)"
    return 0
  fi
  say "FAILED: these need root, and this script is neither root nor allowed to use sudo: $*"
  say "run it as root, or install them first: sudo apt-get install $*"
  exit 1
}

# apt-get as root, quiet and without questions; it waits up to ten minutes for
# another apt or dpkg to let go of the package database.
apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=600 "$@"
}

# Installs the Debian packages that are not installed yet.
ensure_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  require_root_for "${missing[@]}"
  say "installing: ${missing[*]}"
  apt_get update
  apt_get install "${missing[@]}"
}
