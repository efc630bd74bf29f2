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
  ctest --preset "$preset" || {
    # LeakSanitizer's tracer now and then crashes as a process exits, after its test has passed
    # ("LeakSanitizer has encountered a fatal error", a known fault of the tool). When that is
    # what every failed test shows, those tests are run once more; any other failure stands.
    failed=build/$preset/Testing/Temporary/LastTestsFailed.log
    crashes=$(grep -c 'LeakSanitizer has encountered a fatal error' \
      "build/$preset/Testing/Temporary/LastTest.log" || true)
    [ -f "$failed" ] && [ "$crashes" -gt 0 ] && [ "$crashes" -eq "$(wc -l <"$failed")" ] || exit 1
    echo "== testing again, after $crashes crash(es) of LeakSanitizer's tracer ($preset)"
    ctest --preset "$preset" --rerun-failed
  }
done
# The programs as a packager builds them: optimised, and still free of warnings.
echo "== building (release)"
scripts/build.sh release
echo "== testing the install (release)"
tests/install/install_test.sh build/release
# The Debian package of the release build, installed with apt-get and removed again.
echo "== testing the Debian package (release)"
tests/install/package_test.sh build/release build/default/fixtures
