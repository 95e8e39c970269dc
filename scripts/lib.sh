# The scripts' shared library, one file per concern in scripts/lib/:
#   common.sh    where the tree is, messages, root, stopping loudly on a failure
#   packages.sh  Debian packages: what is missing, installing it (one apt-get wrapper)
#   build.sh     the compiler cache and the builds (CMake, mingw-w64, emscripten)
#   npm.sh       Node.js and the browser tests' npm modules
#   suites.sh    test suites run side by side, and what a failed one leaves to read
#   i386.sh      running 32-bit x86 programs: the emulator, Wine's 32-bit loader
# Sourcing it defines functions and lists only; a script that wants to stop with
# the failing command's name calls stop_on_error itself.
for lib in common packages build npm suites i386; do
  # shellcheck source=/dev/null
  source "$(dirname "${BASH_SOURCE[0]}")/lib/$lib.sh"
done
unset lib
