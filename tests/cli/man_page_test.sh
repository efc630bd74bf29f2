#!/usr/bin/env bash
# The manual pages: both render without a warning from man (as lintian checks them), every option
# that `corvell-cli --help` lists appears in corvell-cli(1), and every option corvell-cli(1)
# describes is one that corvell-cli knows; corvell-convert-on-many(1) describes the options of
# scripts/convert-on-many.sh.
#   man_page_test.sh CORVELL_CLI MAN_DIR   (MAN_DIR holds the built corvell.1 and corvell-cli.1)
set -euo pipefail
cli=$1
man_dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

for page in corvell.1 corvell-cli.1 corvell-convert-on-many.1; do
  [ -s "$man_dir/$page" ] || { fail "$man_dir/$page is missing"; continue; }
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man_dir/$page" \
    >/dev/null 2>"$tmp/warnings" || fail "man cannot render $page"
  [ ! -s "$tmp/warnings" ] || { cat "$tmp/warnings" >&2; fail "man warns about $page"; }
done
((failures == 0)) || exit 1

# The page as a reader sees it, in lines long enough that no option is broken or hyphenated.
LC_ALL=C.UTF-8 MANWIDTH=200 man --no-hyphenation --no-justification -l "$man_dir/corvell-cli.1" |
  col -b >"$tmp/page.txt"
# `--help` names its options at the start of lines indented by two blanks ("  -o, --output FILE").
"$cli" --help | sed -nE 's/^  (-[a-zA-Z], )?(--?[a-zA-Z][-a-zA-Z]*).*/\1\2/p' | tr ',' '\n' |
  tr -d ' ' | sort -u >"$tmp/help-options"
[ "$(wc -l <"$tmp/help-options")" -gt 10 ] || fail "too few options found in --help"
while read -r option; do
  grep -qE -- "(^|[^-[:alnum:]])$option([^-[:alnum:]]|$)" "$tmp/page.txt" ||
    fail "corvell-cli(1) does not describe $option"
done <"$tmp/help-options"

# The options the page describes: the tags of its items (".TP" and the line after it).
awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$man_dir/corvell-cli.1" |
  grep -oE '\\-(\\-[a-z][-a-z\\]*|[a-zA-Z]\b)' | sed 's/\\//g' | sort -u >"$tmp/page-options"
[ "$(wc -l <"$tmp/page-options")" -gt 10 ] || fail "too few options found in corvell-cli(1)"
while read -r option; do
  said=$("$cli" "$option" 2>&1 </dev/null || true)
  if [[ $said == *"unknown option"* ]]; then
    fail "corvell-cli(1) describes $option, which corvell-cli does not know"
  fi
done <"$tmp/page-options"

# corvell-convert-on-many(1) describes every option of the script's usage.
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/convert-on-many.sh
LC_ALL=C.UTF-8 MANWIDTH=200 man --no-hyphenation --no-justification -l \
  "$man_dir/corvell-convert-on-many.1" | col -b >"$tmp/many-page.txt"
"$script" --help | sed -nE 's/^  (-[a-zA-Z], )?(--?[a-zA-Z][-a-zA-Z]*).*/\1\2/p' | tr ',' '\n' |
  tr -d ' ' | sort -u >"$tmp/many-options"
[ "$(wc -l <"$tmp/many-options")" -ge 8 ] || fail "too few options found in the script's usage"
while read -r option; do
  grep -qE -- "(^|[^-[:alnum:]])$option([^-[:alnum:]]|$)" "$tmp/many-page.txt" ||
    fail "corvell-convert-on-many(1) does not describe $option"
done <"$tmp/many-options"

((failures == 0)) || exit 1
echo "manual pages ok ($(wc -l <"$tmp/help-options") options)"
