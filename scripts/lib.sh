# Shared by the scripts: package installation and build helpers.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

say() { printf '== %s\n' "$*"; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# The version, as project(VERSION) in the top CMakeLists.txt gives it to the build.
sorvanta_version() {
  sed -n 's/^project(Sorvanta VERSION \([0-9.]*\) .*/\1/p' "$here/CMakeLists.txt"
}

# A failing command stops the script with its name, place and status, never silently.
set -o errtrace
on_error() {
  local status=$1 command=$2 file=${BASH_SOURCE[1]:-$0} line=${BASH_LINENO[0]:-?}
  printf '== FAILED: "%s" exited with status %s (%s, line %s)\n' "$command" "$status" "${file#"$here/"}" "$line" >&2
  exit "$status"
}
trap 'on_error $? "$BASH_COMMAND"' ERR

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

# Installs the Debian packages that are not installed yet.
ensure_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  require_root_for "${missing[@]}"
  say "installing: ${missing[*]}"
  as_root apt-get update -qq -o DPkg::Lock::Timeout=600
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

build_packages=(build-essential g++ cmake ninja-build pkg-config libgtk-3-dev ccache)

# A compiler cache kept outside the clone, so a fresh clone builds in a fraction of
# the time. CCACHE_DISABLE=1 turns it off.
use_compiler_cache() {
  command -v ccache >/dev/null 2>&1 || return 0
  export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/sorvanta-ccache}
  export CCACHE_BASEDIR=$here CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
  compiler_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
}
compiler_launcher=()

# configure_and_build DIR [cmake options...]: configure's output is shown when it fails.
configure_and_build() {
  local dir=$1; shift
  mkdir -p "$here/$dir"
  if ! cmake -S "$here" -B "$here/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${compiler_launcher[@]}" "$@" \
      >"$here/$dir/configure.log" 2>&1; then
    cat "$here/$dir/configure.log" >&2
    say "FAILED: configuring $dir (the output is above, and in $dir/configure.log)" >&2
    return 1
  fi
  cmake --build "$here/$dir"
}

# The options of the programs we ship (cmake/release.cmake adds the release flags,
# Debian's hardening flags among them), so that one build serves both the tests and
# the packages.
release_linux_options() {
  release_options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++)
}
release_win32_options() {
  release_options=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_TOOLCHAIN_FILE=$here/cmake/mingw-i686.cmake")
}

# ---- the browser tests: Node.js, npm and playwright-core --------------------------

# Debian's nodejs and npm, each only where its command is missing: a newer Node.js
# brings its own npm, which Debian's npm package would clash with.
ensure_node() {
  command -v node >/dev/null || ensure_packages nodejs
  command -v npm >/dev/null || ensure_packages npm
  return 0
}

# npm_ci DIR [npm options...]: the modules of DIR as its package-lock.json pins them.
npm_ci() {
  local dir=$1; shift
  (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error "$@")
}

# tests/e2e/web/node_modules exactly as package-lock.json pins it (npm ci), made again only
# when the lock file changes. Playwright drives Debian's chromium and puppeteer-core its firefox-esr:
# neither downloads a browser.
ensure_npm_modules() {
  local dir=$here/tests/e2e/web
  ensure_node
  cmp -s "$dir/package-lock.json" "$dir/node_modules/.sorvanta-lock" 2>/dev/null && return 0
  say "npm ci in tests/e2e/web (playwright-core and puppeteer-core as package-lock.json pins them; node $(node --version), npm $(npm --version))"
  # Failures are checked by hand as well: a caller may run this where one must not stop it.
  local log status=0
  log=$(mktemp)
  npm_ci "$dir" 2>"$log" || status=$?
  if [ $status -ne 0 ]; then
    cat "$log" >&2
    # Behind a proxy that shows its own certificate, npm cannot check the registry's.
    # What it fetches is checked all the same: npm ci refuses any package whose bytes
    # do not match the sha512 that package-lock.json pins, and the lock pins one for
    # every package (checked here first), so the download is tried again without the
    # certificate check, and only then.
    if grep -qE 'SELF_SIGNED_CERT_IN_CHAIN|UNABLE_TO_GET_ISSUER_CERT|UNABLE_TO_VERIFY_LEAF_SIGNATURE' "$log" &&
       node -e 'const lock = require(process.argv[1]);
                const pkgs = Object.entries(lock.packages).filter(([path]) => path !== "");
                process.exit(pkgs.length > 0 && pkgs.every(([, p]) => /^sha512-/.test(p.integrity || "")) ? 0 : 1);' \
         "$dir/package-lock.json"; then
      say "npm could not check the registry's certificate: trying once more without that check, every package still checked against the sha512 in package-lock.json"
      status=0
      npm_ci "$dir" --strict-ssl=false || status=$?
    fi
  fi
  rm -f "$log"
  [ $status -eq 0 ] || return 1
  cp "$dir/package-lock.json" "$dir/node_modules/.sorvanta-lock" || return 1
}


# ---- suites run side by side ----------------------------------------------------
# start_suite NAME COMMAND...: runs in the background, its output in build/logs/NAME.log.
# wait_suites: waits for them all, prints each one's result and the log of each that
# failed; its status is non-zero when any failed.
suite_names=() suite_pids=() suite_started=()
start_suite() {
  local name=$1; shift
  mkdir -p "$here/build/logs"
  say "suite $name started (log: build/logs/$name.log)"
  ( "$@" ) >"$here/build/logs/$name.log" 2>&1 &
  suite_names+=("$name") suite_pids+=($!) suite_started+=("$(date +%s)")
}
wait_suites() {
  local i rc status=0 failed=()
  for i in "${!suite_pids[@]}"; do
    rc=0; wait "${suite_pids[$i]}" || rc=$?
    local took=$(( $(date +%s) - suite_started[i] ))
    if [ $rc -eq 0 ]; then
      say "suite ${suite_names[$i]}: passed (${took} s)"
    else
      say "suite ${suite_names[$i]}: FAILED with status $rc (${took} s)"
      failed+=("${suite_names[$i]}") status=1
    fi
  done
  for i in "${failed[@]}"; do
    say "---- build/logs/$i.log (the end) ----"
    tail -n 80 "$here/build/logs/$i.log"
  done
  suite_names=() suite_pids=() suite_started=()
  return $status
}

# ctest_suite DIR [ctest options...]: every test of that build, in parallel where they
# share nothing; a build with no tests at all is a failure, not a pass.
ctest_suite() {
  local dir=$1; shift
  echo "== tests in $dir"
  (cd "$here/$dir" && ctest --output-on-failure --no-tests=error -j "${SORVANTA_TEST_JOBS:-$(nproc)}" "$@" |
     grep -v -E '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ')
}

# ---- 32-bit Windows programs: Wine's 32-bit loader (wine32:i386) ----------------

# Whether this kernel runs 32-bit x86 programs, natively or through a registered
# emulator: a 96-byte ELF for i386 that only exits with 42.
runs_i386() {
  local probe rc=0
  mkdir -p "$here/build"
  probe=$(mktemp "$here/build/.i386-probe.XXXXXX")
  printf '\177ELF\1\1\1\0\0\0\0\0\0\0\0\0\2\0\3\0\1\0\0\0\124\200\4\10\64\0\0\0\0\0\0\0\0\0\0\0\64\0\40\0\1\0\0\0\0\0\0\0' >"$probe"
  printf '\1\0\0\0\0\0\0\0\0\200\4\10\0\200\4\10\140\0\0\0\140\0\0\0\5\0\0\0\0\20\0\0' >>"$probe"
  printf '\270\1\0\0\0\273\52\0\0\0\315\200' >>"$probe"   # exit(42) through int 0x80
  chmod +x "$probe"
  "$probe" 2>/dev/null || rc=$?
  rm -f "$probe"
  [ "$rc" -eq 42 ]
}

# The URI of the machine's own Debian archive (the source that carries the release's
# main suite), from whichever form of apt sources the machine uses.
debian_archive_uri() {
  local codename=$1 file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v suite="$codename" '
      /^[[:space:]]*$/ { if (deb && hit && uri != "") { print uri; exit } deb = hit = 0; uri = ""; next }
      /^Types:/  { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
      /^URIs:/   { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) hit = 1 }
      END        { if (deb && hit && uri != "") print uri }' "$file" | head -n1
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    # deb [options] URI SUITE COMPONENTS...
    awk -v suite="$codename" '$1 == "deb" {
        i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) == suite) { print $i; exit } }' "$file"
  done
}

# Adds RELEASE-backports from the machine's own Debian archive, unless apt knows it.
ensure_backports() {
  local codename backports uri
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  backports=$codename-backports
  if grep -qsw -- "$backports" /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; then
    return 0
  fi
  uri=$(debian_archive_uri "$codename" | head -n1)
  [ -n "$uri" ] || { say "no Debian source for $codename in the apt sources"; return 1; }
  say "adding $backports (from $uri) to the apt sources"
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$backports" | as_root tee /etc/apt/sources.list.d/"$backports".sources >/dev/null
  as_root apt-get update -qq -o DPkg::Lock::Timeout=600
}

# Where the kernel cannot run 32-bit x86 programs, Debian's user-mode emulator does:
# qemu-i386 registered for them alone, with F (the kernel holds the emulator open, so
# it serves inside any mount namespace too). Bookworm's own 7.2 takes some 50 s to
# start each Wine program (Wine's address-space reservations), the backports' 10.x a second or two.
ensure_i386_emulator() {
  runs_i386 && return 0
  require_root_for "qemu-user (registering qemu-i386 for 32-bit programs)"
  local installed
  # dpkg-query fails for a package this machine's dpkg has never heard of: that is "not installed".
  installed=$(dpkg-query -W -f='${Status} ${Version}' qemu-user 2>/dev/null | sed -n 's/^install ok installed //p' || true)
  if [ -z "$installed" ] || dpkg --compare-versions "$installed" lt 1:8; then
    ensure_backports
    local codename
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    # Without its recommends: qemu-user-binfmt would register every other architecture too.
    say "installing qemu-user from $codename-backports"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
      --no-install-recommends -t "$codename-backports" qemu-user
  fi
  [ -e /proc/sys/fs/binfmt_misc/register ] ||
    as_root mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  if [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    echo 1 | as_root tee /proc/sys/fs/binfmt_misc/qemu-i386 >/dev/null   # registered, but switched off
  else
    say "registering qemu-i386 for 32-bit x86 programs (binfmt_misc)"
    # An ELF of class 32-bit, little-endian, version 1, executable or shared object, machine EM_386.
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:OPF' |
      as_root tee /proc/sys/fs/binfmt_misc/register >/dev/null
  fi
  runs_i386 || { say "qemu-i386 is registered, yet a 32-bit x86 program does not run"; return 1; }
}

# Wine's 32-bit loader, /usr/lib/wine/wine. The i386 packages' install scripts run
# 32-bit programs, so the kernel (or the emulator) must run them first.
ensure_wine32() {
  ensure_i386_emulator   # each time: a binfmt_misc entry does not outlive a reboot
  installed wine32:i386 && return 0
  require_root_for wine32:i386
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    say "adding the i386 architecture"
    as_root dpkg --add-architecture i386
  fi
  as_root apt-get update -qq -o DPkg::Lock::Timeout=600
  say "installing wine32:i386"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 wine32:i386
}

# Who runs 32-bit x86 programs here, for the log: the kernel, or the emulator.
i386_runner() {
  if grep -qsx enabled /proc/sys/fs/binfmt_misc/qemu-i386; then
    echo "qemu-i386 $(qemu-i386 --version | sed -n '1s/.*version \([^ ]*\).*/\1/p') (binfmt_misc)"
  else
    echo "the kernel itself"
  fi
}

# ---- The browser program: Debian's emscripten ----------------------------------

# emscripten brings Debian's nodejs with it where no node is installed.
web_packages=(cmake ninja-build python3 emscripten binaryen)
# The browsers the page is tested in: Chromium, Firefox, and WebKit (MiniBrowser, on Xvfb with a
# session bus of its own).
browser_packages=(chromium firefox-esr webkit2gtk-driver xvfb dbus-daemon)

# How many browser runs go side by side: half the cores, at least one.
web_jobs() {
  local cores
  cores=$(nproc)
  echo $(( cores > 1 ? cores / 2 : 1 ))
}

# configure_and_build_web DIR [cmake options...]: DIR/sorvanta-VERSION-web.html
# and DIR/sorvanta-VERSION-web.zip, with the program itself in DIR/web.
configure_and_build_web() {
  local dir=$1; shift
  ensure_packages "${web_packages[@]}"
  mkdir -p "$here/$dir"
  emcmake cmake -S "$here" -B "$here/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >"$here/$dir/configure.log" 2>&1 ||
    { cat "$here/$dir/configure.log"; return 1; }
  cmake --build "$here/$dir"
}
