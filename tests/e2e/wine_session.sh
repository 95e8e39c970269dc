#!/usr/bin/env bash
# Runs a command in the Wine session the Windows tests use: the private prefix
# build/wine-prefix or $SORVANTA_WINEPREFIX (made once), Wine quiet, and an X display (Xvfb with
# a window manager, see desktop_session.py, when DISPLAY is not set).
#   tests/e2e/wine_session.sh /usr/lib/wine/wine64 build/win64/tests/unit/win32/sorvanta_win32_tests.exe
exec python3 "$(dirname "$0")/win32_driver.py" session "$@"
