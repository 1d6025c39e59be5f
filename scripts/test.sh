#!/usr/bin/env bash
# The one test command: sets up a fresh Debian machine if needed, then configures, builds and runs
# the whole test suite in the CI preset (release, warnings as errors).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --workflow --preset ci
