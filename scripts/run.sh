#!/usr/bin/env bash
# Installs what is missing, builds corvell and runs it from its runtime folder.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
cli=$PWD/build/default/src/cli/corvell-cli
if [ "$#" -gt 0 ]; then
  # From the caller's folder, so relative file names work; the program finds its runtime data.
  cd "$here"
  exec "$cli" "$@"
fi
cd build/default/runtime
# Until the windows exist: convert a generated sample with the default zAzi profile.
exec "$cli" --profile zazi.h264.720p --out ../run-output ../fixtures/h264_aac.mp4
