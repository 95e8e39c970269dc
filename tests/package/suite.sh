#!/usr/bin/env bash
# The package suite of scripts/test:
#   tests/package/suite.sh LINUX_BUILD WIN32_BUILD
# packages the programs the other suites test (no second build), then checks the
# packages.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
PACKAGE_LINUX_BUILD=$1 PACKAGE_WIN32_BUILD=$2 "$top/scripts/package"
"$top/tests/package/check_packages.sh" "$top/dist"
