#!/usr/bin/env bash
# scripts/convert-on-many.sh on this machine (-S :): a folder of 20 files, two of them broken (a
# text file named like a video, and a video file without the sound an audio profile needs), in
# folders and names with blanks and quotes. Every good file gets one playable output in the
# mirrored folder, the broken ones none, and the summary names each file with its outcome.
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
"$script" -S : --cli "$cli" --profile zazi.aac --out "$out" "$in" >"$tmp/stdout" 2>"$tmp/stderr" ||
  status=$?
[ "$status" -eq 1 ] || { cat "$tmp/stdout" "$tmp/stderr" >&2; fail "exit status $status, not 1"; }

summary=$out/convert-on-many.summary
[ -f "$summary" ] || fail "no summary file"
cmp -s "$tmp/stdout" "$summary" || fail "the printed summary differs from the summary file"
{
  printf 'finished   %s\n' "${good[@]/#/$in/}"
  printf 'not-media  %s\n' "$in/notes.mp4"
  printf 'failed     %s (exit 1)\n' "$in/sub dir/no sound.mkv"
  echo "summary: 18 finished, 1 failed, 1 not media"
} | LC_ALL=C sort >"$tmp/expected"
LC_ALL=C sort "$summary" >"$tmp/got"
diff -u "$tmp/expected" "$tmp/got" >&2 || fail "the summary is not as expected"
[ "$(tail -n 1 "$summary")" = "summary: 18 finished, 1 failed, 1 not media" ] ||
  fail "the counts are not the summary's last line"

# One output per good file, beside where the source lies below the folder, readable as AAC.
for file in "${good[@]}"; do
  dir=$(dirname "$file")
  outputs=("$out/$dir/$(basename "$file")"_\(new\)_????.m4a)
  [ "${#outputs[@]}" -eq 1 ] && [ -s "${outputs[0]}" ] || fail "no single output for $file"
  info=$("$cli" --info "${outputs[0]}") || fail "${outputs[0]} cannot be read"
  [[ $info == *"Audio: aac"* ]] || fail "${outputs[0]} is not AAC"
done
converted=$(find "$out" -name '*_(new)_*' -type f | wc -l)
[ "$converted" -eq 18 ] || fail "$converted outputs, not 18"

# Each file's run left its output for reading afterwards; the skipped file says why.
grep -q 'not media' "$out/convert-on-many.logs/"*[0-9] || fail "no corvell-cli output kept"

# Mistakes in the call start nothing.
for args in "--profile zazi.aac --out $tmp/x $in" "-S : --out $tmp/x $in" \
  "-S : --profile zazi.aac --out $tmp/x $tmp/missing"; do
  status=0
  # shellcheck disable=SC2086  # the words of each case
  "$script" $args >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "'$args' gave status $status, not 2"
done
[ ! -e "$tmp/x" ] || fail "a refused call made its output folder"
echo "convert-on-many ok"
