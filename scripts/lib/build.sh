# The compiler cache and the builds.

# A compiler cache kept outside the clone, so a fresh clone builds in a fraction of
# the time; the builds below use it when it is there. CCACHE_DISABLE=1 turns it off.
use_compiler_cache() {
  command -v ccache >/dev/null 2>&1 || return 0
  export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/sorvanta-ccache}
  export CCACHE_BASEDIR=$here CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
}

# The CMake options that put the compiler cache in front of the compilers, one a
# line (none when there is no cache).
compiler_launcher_options() {
  [ -n "${CCACHE_DIR:-}" ] && [ -z "${CCACHE_DISABLE:-}" ] && command -v ccache >/dev/null 2>&1 || return 0
  printf '%s\n' -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
}

# The options of the programs we ship, one a line (cmake/release.cmake adds the
# release flags, Debian's hardening flags among them), so that one build serves
# both the tests and the packages.
release_linux_options() {
  printf '%s\n' -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++
}
release_win32_options() {
  printf '%s\n' -DCMAKE_BUILD_TYPE=Release "-DCMAKE_TOOLCHAIN_FILE=$here/cmake/mingw-i686.cmake"
}

# configure DIR CMAKE... : runs the configure command given (cmake or emcmake cmake)
# for DIR with the compiler cache; its output is shown only when it fails.
configure() {
  local dir=$1; shift
  local launcher
  mapfile -t launcher < <(compiler_launcher_options)
  mkdir -p "$here/$dir"
  if ! "$@" -S "$here" -B "$here/$dir" -G Ninja "${launcher[@]}" >"$here/$dir/configure.log" 2>&1; then
    cat "$here/$dir/configure.log" >&2
    say "FAILED: configuring $dir (the output is above, and in $dir/configure.log)" >&2
    return 1
  fi
}

# build DIR: builds what DIR is configured for; says so when it fails.
build() {
  local dir=$1
  cmake --build "$here/$dir" || { say "FAILED: building $dir (the compiler's words are above)" >&2; return 1; }
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir=$1; shift
  configure "$dir" cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" && build "$dir"
}

# configure_and_build_web DIR [cmake options...]: the browser program with Debian's
# emscripten, as DIR/sorvanta-VERSION-web.html and -web.zip, the program itself in DIR/web.
configure_and_build_web() {
  local dir=$1; shift
  ensure_packages "${web_packages[@]}"
  configure "$dir" emcmake cmake -DCMAKE_BUILD_TYPE=Release "$@" && build "$dir"
}

# The version a configured build was made as (the build writes it there; the
# top CMakeLists.txt is the one place that spells it).
build_version() {
  local dir=$1
  case $dir in /*) ;; *) dir=$here/$dir ;; esac
  [ -s "$dir/version" ] || { say "FAILED: ${dir#"$here/"} holds no version file: configure it first" >&2; return 1; }
  cat "$dir/version"
}
