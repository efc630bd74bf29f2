#!/usr/bin/env bash
# Times corvell from its start to its main window on screen, under a private X server (Xvfb),
# three runs; the splash's fixed 1000 ms wait is taken off. Needs a built tree (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/../build/default/runtime"
exec xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
for i in 1 2 3; do
  start=$(date +%s%N)
  ../src/app/corvell >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "TolvexzAzi" >/dev/null 2>&1; do sleep 0.01; done
  end=$(date +%s%N)
  echo "run $i: $(( (end - start) / 1000000 - 1000 )) ms to the main window (splash wait taken off)"
  kill $pid
  wait $pid 2>/dev/null || true
done'
