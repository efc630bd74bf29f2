#!/usr/bin/env bash
# Installs what is missing, builds corvell and its tests, and runs the whole suite twice:
# once as built for release and once under AddressSanitizer + UndefinedBehaviorSanitizer; then
# builds the programs the way a packager does (Release), installs them into a temporary prefix and
# checks the installed tree, and the Debian package made from it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
for preset in default asan; do
  echo "== building ($preset)"
  scripts/build.sh "$preset"
  echo "== testing ($preset)"
  ctest --preset "$preset"
done
# The programs as a packager builds them: optimised, and still free of warnings.
echo "== building (release)"
scripts/build.sh release
echo "== testing the install (release)"
tests/install/install_test.sh build/release
# The Debian package of the release build, installed with apt-get and removed again.
echo "== testing the Debian package (release)"
tests/install/package_test.sh build/release build/default/fixtures
