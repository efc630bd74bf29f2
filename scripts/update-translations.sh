#!/usr/bin/env bash
# Refreshes translations/*.ts from the texts in the code (new texts are added unfinished, texts
# no longer in the code are dropped, translations are kept). Needs a configured build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
[ -f "$build/CMakeCache.txt" ] || cmake --preset default
cmake --build "$build" --target update_translations
