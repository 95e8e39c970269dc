#!/usr/bin/env bash
# The package suite of scripts/test:
#   tests/package/suite.sh LINUX_BUILD WIN32_BUILD
# packages the programs the other suites test (no second build), then checks the
# packages, their SHA256SUMS, and that a clean clone packages the same bytes.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
PACKAGE_LINUX_BUILD=$1 PACKAGE_WIN32_BUILD=$2 "$top/scripts/package"
status=0
"$top/tests/package/check_packages.sh" "$top/dist" || status=1
"$top/tests/package/check_sums.sh" "$top/dist" || status=1
"$top/tests/package/reproducible.sh" --against "$top/dist" || status=1
exit $status
