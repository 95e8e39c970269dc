#!/bin/sh
# Runs a command inside a private desktop session for the GTK program's tests:
#   tests/e2e/desktop_session.sh COMMAND [ARGS...]      (exit status: the command's)
# See desktop_session.py, which does the work.
exec /usr/bin/python3 "$(dirname "$0")/desktop_session.py" -- "$@"
