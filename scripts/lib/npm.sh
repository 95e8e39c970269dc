# Node.js and the browser tests' npm modules (tests/e2e/web).

# Debian's nodejs and npm, each only where its command is missing: a newer Node.js
# brings its own npm, which Debian's npm package would clash with.
ensure_node() {
  command -v node >/dev/null || ensure_packages nodejs
  command -v npm >/dev/null || ensure_packages npm
  return 0
}

# npm_ci DIR [npm options...]: the modules of DIR as its package-lock.json pins them.
# No module downloads a browser: the tests drive Debian's.
npm_ci() {
  local dir=$1; shift
  (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 \
     npm ci --no-audit --no-fund --loglevel=error "$@")
}

# Whether package-lock.json pins a sha512 for every package: then what npm fetches is
# checked whatever the connection, since npm ci refuses bytes that do not match it.
lock_pins_every_package() {
  node -e 'const lock = require(process.argv[1]);
           const pkgs = Object.entries(lock.packages).filter(([path]) => path !== "");
           process.exit(pkgs.length > 0 && pkgs.every(([, p]) => /^sha512-/.test(p.integrity || "")) ? 0 : 1);' "$1"
}

# tests/e2e/web/node_modules exactly as package-lock.json pins it, made again only
# when the lock file changes. Returns non-zero (and says why) when npm cannot.
ensure_npm_modules() {
  local dir=$here/tests/e2e/web
  ensure_node
  cmp -s "$dir/package-lock.json" "$dir/node_modules/.sorvanta-lock" 2>/dev/null && return 0
  say "npm ci in tests/e2e/web (as package-lock.json pins it; node $(node --version), npm $(npm --version))"
  local log status=0
  log=$(mktemp)
  npm_ci "$dir" 2>"$log" || status=$?
  if [ $status -ne 0 ]; then cat "$log" >&2; fi
  # Behind a proxy that shows its own certificate npm cannot check the registry's; the
  # packages are still checked against the lock's sha512s, so try once without that check.
  if [ $status -ne 0 ] &&
     grep -qE 'SELF_SIGNED_CERT_IN_CHAIN|UNABLE_TO_GET_ISSUER_CERT|UNABLE_TO_VERIFY_LEAF_SIGNATURE' "$log" &&
     lock_pins_every_package "$dir/package-lock.json"; then
    say "npm could not check the registry's certificate: trying once more without that check, every package still checked against the sha512 in package-lock.json"
    status=0
    npm_ci "$dir" --strict-ssl=false || status=$?
  fi
  rm -f "$log"
  [ $status -eq 0 ] || return 1
  cp "$dir/package-lock.json" "$dir/node_modules/.sorvanta-lock"
}
