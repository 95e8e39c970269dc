# Running 32-bit x86 programs: the kernel itself or Debian's user-mode emulator,
# and Wine's 32-bit loader (wine32:i386).

# Whether this kernel runs 32-bit x86 programs, natively or through a registered emulator.
runs_i386() { "$here/tests/support/runs_i386"; }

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

debian_codename() { (. /etc/os-release && echo "$VERSION_CODENAME"); }

# Adds RELEASE-backports from the machine's own Debian archive, unless apt knows it.
ensure_backports() {
  local backports uri
  backports=$(debian_codename)-backports
  if grep -qsw -- "$backports" /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; then
    return 0
  fi
  uri=$(debian_archive_uri "$(debian_codename)" | head -n1)
  [ -n "$uri" ] || { say "no Debian source for $(debian_codename) in the apt sources"; return 1; }
  say "adding $backports (from $uri) to the apt sources"
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$backports" | as_root tee /etc/apt/sources.list.d/"$backports".sources >/dev/null
  apt_get update
}

# Where the kernel cannot run 32-bit x86 programs, Debian's user-mode emulator does:
# qemu-i386 registered for them alone, with F (the kernel holds the emulator open, so
# it serves inside any mount namespace too). Bookworm's own 7.2 takes some 50 s to
# start each Wine program (Wine's address-space reservations), the backports' 10.x a second or two.
ensure_i386_emulator() {
  runs_i386 && return 0
  require_root_for "qemu-user (registering qemu-i386 for 32-bit programs)"
  local version
  # dpkg-query fails for a package this machine's dpkg has never heard of: that is "not installed".
  version=$(dpkg-query -W -f='${Status} ${Version}' qemu-user 2>/dev/null | sed -n 's/^install ok installed //p' || true)
  if [ -z "$version" ] || dpkg --compare-versions "$version" lt 1:8; then
    ensure_backports
    # Without its recommends: qemu-user-binfmt would register every other architecture too.
    say "installing qemu-user from $(debian_codename)-backports"
    apt_get install --no-install-recommends -t "$(debian_codename)-backports" qemu-user
  fi
  [ -e /proc/sys/fs/binfmt_misc/register ] ||
    as_root mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  if [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    echo 1 | as_root tee /proc/sys/fs/binfmt_misc/qemu-i386 >/dev/null   # registered, but switched off
  else
    say "registering qemu-i386 for 32-bit x86 programs (binfmt_misc)"
    # An ELF of class 32-bit, little-endian, version 1, executable or shared object, machine EM_386.
    local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf '%s' ":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386:OPF" | as_root tee /proc/sys/fs/binfmt_misc/register >/dev/null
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
  apt_get update
  say "installing wine32:i386"
  apt_get install wine32:i386
}

# Who runs 32-bit x86 programs here, for the log: the kernel, or the emulator.
i386_runner() {
  if grep -qsx enabled /proc/sys/fs/binfmt_misc/qemu-i386; then
    echo "qemu-i386 $(qemu-i386 --version | sed -n '1s/.*version \([^ ]*\).*/\1/p') (binfmt_misc)"
  else
    echo "the kernel itself"
  fi
}
