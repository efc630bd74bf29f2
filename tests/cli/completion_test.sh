#!/usr/bin/env bash
# The bash completion of corvell-cli, sourced as bash-completion sources it: options (every one
# that --help lists), profile ids from --list-profiles (also after "--profile="), the chosen
# profile's extensions, log levels, folders for --out, and file names, blanks included.
#   completion_test.sh CORVELL_CLI COMPLETION_FILE   (run from the runtime folder)
set -euo pipefail
cli=$1
# shellcheck source=/dev/null
source "$2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

[[ $(complete -p corvell-cli) == "complete -F _corvell_cli corvell-cli" ]] ||
  { echo "FAILED: corvell-cli has no completion function" >&2; exit 1; }

# Completes the last word of the words given (the program's own name first), as bash does.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _corvell_cli
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' '
}
expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$cli" "$@")
  if [[ $got != "$want" ]]; then
    echo "FAILED: completing '$*' gave '$got', not '$want'" >&2
    failures=$((failures + 1))
  fi
}

mkdir -p "$tmp/files/sub dir" "$tmp/files/subtitles"
touch "$tmp/files/a clip.mp4" "$tmp/files/another.avi" "$tmp/files/sub dir/x.mp3"
f=$tmp/files

expect "--profile" --prof
expect "zazi.h264.480p zazi.h264.720p" --profile zazi.h264.
expect "zazi.h264.720p" --profile = zazi.h264.7
expect "aac m4a" --profile zazi.aac --ext ""
expect "verbose" --log-level v
expect "join" --split-step j
expect "--vbitrate --version --volume" --v
expect "" --size ""
expect "$f/sub dir $f/subtitles" --out "$f/su"
expect "$f/a clip.mp4 $f/another.avi" --profile zazi.aac "$f/a"
expect "$f/a clip.mp4" --profile zazi.aac -o "$f/a "
# After "--" a word with a leading dash is a file name.
touch -- "$f/--x.mp4"
runtime=$PWD
cd "$f"
expect "--x.mp4" --profile zazi.aac -- --x
cd "$runtime"

# Every option that --help lists, from a single dash.
options=$("$cli" --help | sed -nE 's/^  (-[a-zA-Z], )?(--?[a-zA-Z][-a-zA-Z]*).*/\1\2/p' |
  tr ',' '\n' | tr -d ' ' | LC_ALL=C sort | paste -sd' ')
[[ $(wc -w <<<"$options") -gt 10 ]] || { echo "FAILED: too few options in --help" >&2; exit 1; }
expect "$options" -

((failures == 0)) || exit 1
echo "completion ok"
