#!/usr/bin/env bash
# The one test command: sets up a fresh Debian machine if needed, then configures, builds and runs
# the whole test suite in the CI preset (release libraries and benchmarks, tests at -O1, warnings as
# errors).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Tests run on every core: most of their time is I/O and the peer programs they start.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
cmake --workflow --preset ci
