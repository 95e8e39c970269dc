#!/usr/bin/env bash
# Runs a command in the Wine session the Windows tests use: the private prefix
# build/wine-prefix (made once), Wine quiet, and an X display (Xvfb with
# a window manager, see desktop_session.py, when DISPLAY is not set).
#   tests/e2e/wine_session.sh /usr/lib/wine/wine64 build/win64/rtl_check.exe
exec python3 "$(dirname "$0")/win32_driver.py" session "$@"
