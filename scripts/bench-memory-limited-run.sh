#!/usr/bin/env bash
# Converts COPIES copies of a 1280x720 clip in one corvell-cli run inside a memory control group
# of its own limited to LIMIT, then the same copies one after another (one corvell-cli run each,
# outside the group), and prints peak memory and wall time of both. Every copy of the limited
# run must finish. Needs root: it creates the group under /sys/fs/cgroup.
#   scripts/bench-memory-limited-run.sh [build folder]
# Environment: COPIES (40), LIMIT (4G), SECONDS_PER_CLIP (15), SEQUENTIAL (1; 0 skips that run).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
copies=${COPIES:-40}
limit=${LIMIT:-4G}
clip_seconds=${SECONDS_PER_CLIP:-15}
sequential=${SEQUENTIAL:-1}
root=$PWD
cli=$root/$build/src/cli/corvell-cli

[ "$(id -u)" -eq 0 ] || { echo "needs root to create a control group" >&2; exit 2; }
cmake --build "$build" --target corvell-cli corvell_runtime_data corvell_bench_fixtures >/dev/null

work=$(mktemp -d)
group=
cleanup() {
  if [ -n "$group" ] && [ -d "$group" ]; then
    # The group can only go once it is empty.
    rmdir "$group" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }

# The clip: the first seconds of the benchmark clip, written as 1280x720 H.264 by corvell itself.
cd "$root/$build/runtime"
"$cli" --profile zazi.h264.720p --trim "0,$clip_seconds" --out "$work/clip" \
  "$root/$build/bench-fixtures/bench_720p_30s.mp4" >/dev/null
clip=$(ls "$work"/clip/*.mp4)
mkdir -p "$work/in"
for ((i = 1; i <= copies; ++i)); do cp "$clip" "$work/in/copy$i.mp4"; done

# A memory group of our own: cgroup v2 when the unified hierarchy has the memory controller,
# else the v1 memory hierarchy.
fs_type=$(stat -fc %T /sys/fs/cgroup)
bytes=$(numfmt --from=iec "$limit")
if [ "$fs_type" = cgroup2fs ] && grep -qw memory /sys/fs/cgroup/cgroup.controllers; then
  echo "+memory" >/sys/fs/cgroup/cgroup.subtree_control 2>/dev/null || true
  group=/sys/fs/cgroup/corvell-bench-$$
  mkdir "$group"
  echo "$bytes" >"$group/memory.max"
  echo 0 >"$group/memory.swap.max" 2>/dev/null || true
  kind=v2
elif [ -d /sys/fs/cgroup/memory ]; then
  group=/sys/fs/cgroup/memory/corvell-bench-$$
  mkdir "$group"
  echo "$bytes" >"$group/memory.limit_in_bytes"
  kind=v1
else
  echo "no memory control group hierarchy on this machine" >&2
  exit 2
fi
echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo);" \
  "control group $kind $group limited to $limit"
echo "clip: 1280x720 H.264 + AAC, $clip_seconds s; profile zazi.h264.720p; $copies copies"

# The limited run: the shell joins the group and becomes corvell-cli, so the group holds
# exactly the program.
start=$(date +%s.%N)
status=0
/usr/bin/time -v -o "$work/limited.time" sh -c \
  'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' sh "$group" \
  "$cli" --profile zazi.h264.720p --out "$work/out-limited" "$work"/in/*.mp4 \
  >"$work/limited.out" 2>"$work/limited.err" || status=$?
end=$(date +%s.%N)
if [ "$kind" = v2 ]; then
  group_peak=$(cat "$group/memory.peak" 2>/dev/null || echo unknown)
  oom=$(awk '/^oom_kill / {print $2}' "$group/memory.events")
else
  group_peak=$(cat "$group/memory.max_usage_in_bytes")
  oom=$(awk '/^oom_kill / {print $2}' "$group/memory.oom_control")
fi
finished=$(grep -c '^finished:' "$work/limited.out" || true)
rss=$(awk '/Maximum resident set size/ {print $NF}' "$work/limited.time")
echo
echo "limited run: exit status $status, $finished of $copies finished, OOM kills: ${oom:-0}"
grep -m1 '可用内存' "$work/limited.err" || echo "(all tasks at once: no limit was logged)"
printf '  wall time %.1f s, peak resident size %.0f MB, group peak (with page cache) %s MB\n' \
  "$(seconds_between "$start" "$end")" "$((rss / 1024))" \
  "$([ "$group_peak" = unknown ] && echo unknown || echo $((group_peak / 1048576)))"
[ "$finished" -eq "$copies" ] || { tail -20 "$work/limited.err" >&2; exit 1; }
rm -rf "$work/out-limited"

[ "$sequential" = 1 ] || exit 0
start=$(date +%s.%N)
peak=0
for f in "$work"/in/*.mp4; do
  /usr/bin/time -v -o "$work/one.time" "$cli" --profile zazi.h264.720p --out "$work/out-one" \
    "$f" >/dev/null 2>&1
  rss=$(awk '/Maximum resident set size/ {print $NF}' "$work/one.time")
  ((rss > peak)) && peak=$rss
done
end=$(date +%s.%N)
printf 'one after another: wall time %.1f s, peak resident size %.0f MB\n' \
  "$(seconds_between "$start" "$end")" "$((peak / 1024))"
