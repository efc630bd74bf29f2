#!/usr/bin/env bash
# scripts/convert-on-many.sh on this machine, with ssh stood in for by a local script (hosts are
# names it runs the command for here; "dead" refuses every connection, "flaky" answers the
# script's check and one file, then refuses).
#  1. A folder of 20 files, two of them broken (a text file named like a video, and a video file
#     without the sound an audio profile needs), in folders and names with blanks and quotes,
#     over ":", "dead" and "flaky": the dead host is left out and named, the flaky host's files
#     go elsewhere, every good file gets one playable output under its fixed name in the mirrored
#     folder, the broken ones none, and the summary names each file with its outcome.
#  2. A run stopped by SIGTERM while a file converts: exit 130 with the summary so far, no
#     half-written file; the same command again converts only the rest, every file exactly once.
#  3. --split-over: two five-second videos in pieces of a second over two hosts and a dead one,
#     stopped once a piece is kept and started again: each output lasts what a whole run's
#     does, the second run does only the parts missing, and the job log names each piece's host.
#   convert_on_many_test.sh CORVELL_CLI FIXTURE_DIR   (run from the runtime folder)
set -euo pipefail
cli=$1
fixtures=$2
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/convert-on-many.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# What a run left for reading when its summary is not the one expected: the summary, parallel's
# job log and the output of every corvell-cli run that did not finish.
show_run() {
  local out=$1 log
  cat "$out/convert-on-many.summary" "$out/convert-on-many.joblog" >&2 || true
  while IFS= read -r log; do
    echo "--- $log" >&2
    cat "$log" >&2
  done < <(find "$out/convert-on-many.logs" \( -name '*.log' -o -name '*.log.err' \) -type f -size +0)
}

# The stand-in for ssh: options and "--" as ssh takes them, then the host, then the command,
# which a host's sshd hands to a shell as one line. The hosts' environment has no SHELL, as a
# bare login environment (and this test's own under CI) may not.
ssh=$tmp/ssh
cat >"$ssh" <<EOF
#!/usr/bin/env bash
unset SHELL
while [[ \$1 == -* ]]; do case \$1 in -[oplieFJ]) shift 2 ;; *) shift ;; esac; done
host=\$1
shift
[ "\${1:-}" = -- ] && shift
refuse() { echo "ssh: connect to host \$host port 22: Connection refused" >&2; exit 255; }
case \$host in
  dead) refuse ;;
  flaky) echo x >>"$tmp/flaky.calls"; (( \$(wc -l <"$tmp/flaky.calls") <= 2 )) || refuse ;;
esac
exec bash -c "\$*"
EOF
chmod +x "$ssh"

# The files that must have no hidden file beside them once a run has ended.
expect_no_hidden_files() {
  local left
  left=$(find "$1" -name '.*' -type f)
  [ -z "$left" ] || fail "half-written files are left: $left"
}

# Runs the script with the options in `run`, sends it SIGTERM as soon as a file that the find
# test given matches appears in $out, and expects the exit status of an interruption.
stop_run_once() {
  "$script" "${run[@]}" >"$tmp/stdout" 2>"$tmp/stderr" &
  local pid=$! status=0
  for _ in $(seq 600); do
    [ -z "$(find "$out" "$@" 2>/dev/null)" ] || break
    sleep 0.1
  done
  [ -n "$(find "$out" "$@")" ] || fail "nothing like $* in $out within a minute"
  kill -TERM "$pid"
  wait "$pid" || status=$?
  [ "$status" -eq 130 ] || { cat "$tmp/stdout" "$tmp/stderr" >&2; fail "stopped: status $status, not 130"; }
}

# --- 1. Dead and failing hosts, broken files.
in=$tmp/in
out=$tmp/out
mkdir -p "$in/sub dir"
good=()
for i in $(seq -w 1 12); do
  cp "$fixtures/audio.mp3" "$in/clip $i.mp3"
  good+=("clip $i.mp3")
done
for i in $(seq 13 18); do
  cp "$fixtures/audio.wav" "$in/sub dir/tone'$i.wav"
  good+=("sub dir/tone'$i.wav")
done
printf 'not a video\n' >"$in/notes.mp4"
cp "$fixtures/subtitles_only.mkv" "$in/sub dir/no sound.mkv"

status=0
"$script" -S :,1/dead -S 1/flaky --ssh "$ssh" --cli "$cli" --profile zazi.aac --out "$out" "$in" \
  >"$tmp/stdout" 2>"$tmp/stderr" || status=$?
[ "$status" -eq 1 ] || { cat "$tmp/stdout" "$tmp/stderr" >&2; fail "exit status $status, not 1"; }
grep -q '^convert-on-many.sh: left out 1/dead: ssh: connect to host dead port 22: Connection refused$' \
  "$tmp/stderr" || { cat "$tmp/stderr" >&2; fail "the dead host is not named on standard error"; }
[ "$(wc -l <"$tmp/flaky.calls")" -gt 2 ] || fail "the flaky host was never given a second file"

summary=$out/convert-on-many.summary
[ -f "$summary" ] || fail "no summary file"
cmp -s "$tmp/stdout" "$summary" || fail "the printed summary differs from the summary file"
# The file without sound fails wherever it runs last; the host that refused it gives 255.
grep -qE "^failed     $in/sub dir/no sound\.mkv \(exit (1|255)\)$" "$summary" ||
  { cat "$summary" >&2; fail "the file without sound is not failed"; }
{
  echo "left-out   1/dead: ssh: connect to host dead port 22: Connection refused"
  printf 'finished   %s\n' "${good[@]/#/$in/}"
  printf 'not-media  %s\n' "$in/notes.mp4"
  echo "summary: 18 finished, 1 failed, 1 not media"
} | LC_ALL=C sort >"$tmp/expected"
grep -v '^failed ' "$summary" | LC_ALL=C sort >"$tmp/got"
diff -u "$tmp/expected" "$tmp/got" >&2 || { show_run "$out"; fail "the summary is not as expected"; }
[ "$(tail -n 1 "$summary")" = "summary: 18 finished, 1 failed, 1 not media" ] ||
  fail "the counts are not the summary's last line"

# One output per good file under its fixed name beside where the source lies, readable as AAC.
for file in "${good[@]}"; do
  output=$out/$file.m4a
  [ -s "$output" ] || fail "no output $output"
  info=$("$cli" --info "$output") || fail "$output cannot be read"
  [[ $info == *"Audio: aac"* ]] || fail "$output is not AAC"
done
converted=$(find "$out" -name '*.m4a' -type f | wc -l)
[ "$converted" -eq 18 ] || fail "$converted outputs, not 18"
expect_no_hidden_files "$out"
# Each file's run left its output for reading afterwards; the broken file's says why.
grep -q 'not media' "$out/convert-on-many.logs/notes.mp4.whole.log" || fail "no corvell-cli output kept"

# Mistakes in the call start nothing.
for args in "--profile zazi.aac --out $tmp/x $in" "-S : --out $tmp/x $in" \
  "-S : --profile zazi.aac --out $tmp/x $tmp/missing" "-S : --profile no.such --out $tmp/x $in" \
  "-S : --profile zazi.aac --out $tmp/x $in -- -o $tmp/x/a.m4a"; do
  status=0
  # shellcheck disable=SC2086  # the words of each case
  "$script" --cli "$cli" $args >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "'$args' gave status $status, not 2"
done
[ ! -e "$tmp/x" ] || fail "a refused call made its output folder"

# --- 2. Stopped and started again. One file at a time, so that one is converting when the
# signal comes after the first output.
in=$tmp/videos
out=$tmp/videos-out
mkdir -p "$in/b"
for name in a1 a2 b/b1 b/b2 b/b3; do cp "$fixtures/long_h264_aac.mp4" "$in/$name.mp4"; done
run=(--cli "$cli" -S : --jobs 1 --profile zazi.h264.480p --out "$out" "$in")
stop_run_once -name '*.mp4.mp4'
grep -qE '^summary: [1-4] finished, 0 failed, 0 not media, [1-4] stopped$' "$tmp/stdout" ||
  { cat "$tmp/stdout" >&2; fail "no summary so far"; }
stopped=$(grep -c '^stopped ' "$tmp/stdout")
expect_no_hidden_files "$out"
for output in "$out"/*.mp4 "$out"/b/*.mp4; do
  [ -e "$output" ] || continue
  [[ $("$cli" --info "$output") == *"Video: h264"* ]] || fail "$output does not play"
done

"$script" "${run[@]}" >"$tmp/stdout" 2>"$tmp/stderr" ||
  { cat "$tmp/stdout" "$tmp/stderr" >&2; fail "the second run failed"; }
grep -qx "summary: 5 finished ($((5 - stopped)) before this run), 0 failed, 0 not media" \
  "$tmp/stdout" || { cat "$tmp/stdout" >&2; fail "the second run did not convert just the rest"; }
(cd "$out" && find . -name '*.mp4' -type f | LC_ALL=C sort) >"$tmp/outputs"
printf './%s.mp4.mp4\n' a1 a2 b/b1 b/b2 b/b3 | diff -u - "$tmp/outputs" >&2 ||
  fail "not exactly one output per file"
expect_no_hidden_files "$out"
[ "$(grep -c '^# run of ' "$out/convert-on-many.joblog")" -eq 2 ] ||
  fail "the job log does not keep both runs"

# --- 3. One file over several hosts.
in=$tmp/long
out=$tmp/long-out
mkdir -p "$in/sub"
cp "$fixtures/long_h264_aac.mp4" "$in/a long'one.mp4"
cp "$fixtures/long_h264_aac.mp4" "$in/sub/b.mp4"
"$cli" -q --profile zazi.h264.480p --piece-seconds 0 -o "$tmp/whole.mp4" "$fixtures/long_h264_aac.mp4" ||
  fail "the whole run failed"
durations() { "$cli" --info "$1" | grep -E '^Duration|Video:|Audio:' | sed 's/.*Duration: //'; }
run=(--cli "$cli" -S 1/h1,1/h2,1/dead --ssh "$ssh" --split-over 2 --profile zazi.h264.480p
  --out "$out" "$in" -- --piece-seconds 1)
stop_run_once -path '*.work/piece_*.mp4'
grep -q '^stopped ' "$tmp/stdout" || { cat "$tmp/stdout" >&2; fail "no file stopped"; }

"$script" "${run[@]}" >"$tmp/stdout" 2>"$tmp/stderr" ||
  { cat "$tmp/stdout" "$tmp/stderr" >&2; show_run "$out"; fail "the second split run failed"; }
grep -qE '^summary: 2 finished( \([01] before this run\))?, 0 failed, 0 not media$' "$tmp/stdout" ||
  { cat "$tmp/stdout" >&2; fail "the split files did not both finish"; }
for output in "$out/a long'one.mp4.mp4" "$out/sub/b.mp4.mp4"; do
  [ -s "$output" ] || fail "no output $output"
  diff -u <(durations "$tmp/whole.mp4") <(durations "$output") >&2 ||
    fail "$output does not last what the whole run does"
done
(cd "$out" && find . -name '*.mp4' | LC_ALL=C sort) >"$tmp/outputs"
printf '%s\n' "./a long'one.mp4.mp4" ./sub/b.mp4.mp4 | diff -u - "$tmp/outputs" >&2 ||
  fail "not exactly one output per file, or pieces left behind"
expect_no_hidden_files "$out"
# Five pieces and the sound for each file: the second run did only those the first had not kept
# (a piece that a stopped corvell-cli finished is kept, though not in the job log), and every
# piece in the job log ran on one of the live hosts.
second=$(awk '/^# run of /{n++} n==2' "$out/convert-on-many.joblog" | grep -cE 'convert-one [0-9]+ ' || true)
((second >= 1 && second < 10)) || fail "the second run made $second pieces"
grep -E 'convert-one [0-9]+ ' "$out/convert-on-many.joblog" | awk -F '\t' '$7 == 0 { print $2 }' |
  sort -u | grep -vxE '(1/)?h[12]' && fail "a piece is said to have run elsewhere than h1 or h2"
echo "convert-on-many ok"
