# Where the tree is, messages, root, and stopping loudly on a failure.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

say() { printf '== %s\n' "$*"; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# A failing command stops the script with its name, place and status, never
# silently. For the caller to turn on: `set -euo pipefail; stop_on_error`.
stop_on_error() {
  set -o errtrace
  trap 'on_error $? "$BASH_COMMAND"' ERR
}
on_error() {
  local status=$1 command=$2 file=${BASH_SOURCE[1]:-$0} line=${BASH_LINENO[0]:-?}
  # A function of ours that gives up returns after saying what failed: its "return 1" names nothing.
  case $command in
    return*) ;;
    *) printf '== FAILED: "%s" exited with status %s (%s, line %s)\n' "$command" "$status" "${file#"$here/"}" "$line" >&2 ;;
  esac
  exit "$status"
}
