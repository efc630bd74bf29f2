#!/usr/bin/env bash
# Installs what is missing, builds corvell and starts it from its runtime folder. Without a
# display it says so and converts a sample with corvell-cli instead; arguments go to corvell-cli.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
scripts/setup.sh
# Only what runs here: the programs, their runtime data and the sample clip (the tests
# and benchmarks are scripts/test.sh's).
scripts/build.sh default corvell corvell-cli corvell_runtime_data corvell_fixtures
cli=$PWD/build/default/src/cli/corvell-cli
app=$PWD/build/default/src/app/corvell
if [ "$#" -gt 0 ]; then
  # From the caller's folder, so relative file names work; the program finds its runtime data.
  cd "$here"
  exec "$cli" "$@"
fi
cd build/default/runtime
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app"
fi
echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset), so corvell cannot open its window; converting a sample with corvell-cli instead"
exec "$cli" --profile zazi.h264.720p --out ../run-output ../fixtures/h264_aac.mp4
