#!/usr/bin/env bash
# Measures what one conversion task costs in memory: the peak resident size of corvell-cli
# converting one copy and four copies of a clip, per profile and output frame size. The figures
# behind the per-task estimates in src/jobs/memory_budget.cpp come from this script.
#   scripts/measure-task-memory.sh [build folder] [seconds of the clip to convert]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
seconds=${2:-5}
cli=$PWD/$build/src/cli/corvell-cli
cmake --build "$build" --target corvell-cli corvell_runtime_data corvell_bench_fixtures >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1 2 3 4; do
  cp "$build/bench-fixtures/bench_720p_30s.mp4" "$work/in720_$n.mp4"
  cp "$build/bench-fixtures/bench_360p_20s.mp4" "$work/in360_$n.mp4"
done

# Peak resident size in MB of one corvell-cli run.
peak() {
  /usr/bin/time -v "$cli" --out "$work/out" --trim "0,$seconds" "$@" >/dev/null 2>"$work/time.txt" ||
    { cat "$work/time.txt" >&2; return 1; }
  awk '/Maximum resident set size/ { printf "%d", $NF / 1024 }' "$work/time.txt"
  rm -rf "$work/out"
}

echo "cores: $(nproc)"
printf '%-16s %-10s %-6s %8s %8s %10s\n' profile size source one four per-task
measure() {
  local profile=$1 size=$2 source=$3 one four
  local args=(--profile "$profile")
  [ "$size" = - ] || args+=(--size "$size")
  one=$(peak "${args[@]}" "$work/${source}_1.mp4")
  four=$(peak "${args[@]}" "$work/${source}_"{1,2,3,4}.mp4)
  printf '%-16s %-10s %-6s %8d %8d %10d\n' "$profile" "$size" "$source" "$one" "$four" \
    $(((four - one) / 3))
}
cd "$build/runtime"
measure zazi.aac - in720
for size in 640x360 1280x720 1920x1080; do
  measure zazi.h264.720p "$size" in720
  measure zazi.mpeg4.480p "$size" in720
done
measure zazi.h264.720p 1280x720 in360
measure video.mkv 1280x720 in720
