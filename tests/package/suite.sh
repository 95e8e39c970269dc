#!/usr/bin/env bash
# The package suite of scripts/test:
#   tests/package/suite.sh LINUX_BUILD WIN32_BUILD WEB_BUILD
# packages the programs the other suites test (no second build), then runs the
# package checks that LINUX_BUILD's CTest holds (label "package"): the packages,
# their SHA256SUMS, and that a clean clone packages the same bytes.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
PACKAGE_LINUX_BUILD=$1 PACKAGE_WIN32_BUILD=$2 PACKAGE_WEB_BUILD=$3 "$top/scripts/package"
cd "$top/$1"
ctest --output-on-failure --no-tests=error -L package -j "${SORVANTA_TEST_JOBS:-$(nproc)}"
