#!/usr/bin/env bash
# Starts Ombrel on the files given (none: a new workbook), from any folder. On a fresh Debian
# machine it first installs what is missing (scripts/setup.sh); then it builds the `ombrel`
# program where it is stale, in the build that scripts/test.sh makes (build/ci), configuring
# that preset when there is none yet. Set-up and build output goes to standard error.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(
    cd "$root"
    scripts/setup.sh
    export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/corvane-ccache}"
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
    [[ -f build/ci/build.ninja ]] || cmake --preset ci
    cmake --build --preset ci --target ombrel
) >&2
exec "$root/build/ci/Tavelle/app/ombrel" "$@"
