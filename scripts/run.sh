#!/usr/bin/env bash
# Installs what is missing, builds corvell and runs it from its runtime folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
cd build/default/runtime
if [ "$#" -gt 0 ]; then
  exec ../src/cli/corvell-cli "$@"
fi
exec ../src/cli/corvell-cli --version
