#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user of the installed programs
# meets: the layout (programs and the many-machines command, catalogue, English translation, manual pages, bash completion), a
# valid desktop entry and metainfo, the icons, and programs that find their catalogue when started
# from the home folder (as the desktop's menu starts them) or from any other folder, also after
# the installed tree was moved.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
app_id=org.corvell.corvell
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
home=$tmp/home
mkdir -p "$home" "$tmp/elsewhere"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in corvell corvell-cli corvell-convert-on-many; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
done
# (Read whole first: grep -q stops reading at its match, and the writer's broken pipe would fail
# the pipeline.)
usage=$("$prefix/bin/corvell-convert-on-many" --help) || fail "corvell-convert-on-many --help failed"
grep -q '^  corvell-convert-on-many -S HOSTS' <<<"$usage" ||
  fail "corvell-convert-on-many --help does not show its usage"
[ -f "$prefix/share/corvell/Profile/general.xml" ] || fail "share/corvell/Profile is missing"
[ -s "$prefix/share/corvell/translations/corvell_en.qm" ] ||
  fail "share/corvell/translations has no English translation"
desktop-file-validate "$prefix/share/applications/$app_id.desktop" ||
  fail "the desktop entry does not validate"
appstreamcli validate --no-net --strict "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo does not validate"
grep -q '^Exec=corvell %F$' "$prefix/share/applications/$app_id.desktop" ||
  fail "the desktop entry does not pass files on"
for page in corvell corvell-cli corvell-convert-on-many; do
  [ -s "$prefix/share/man/man1/$page.1.gz" ] || fail "no manual page $page(1)"
done
[ -s "$prefix/share/bash-completion/completions/corvell-cli" ] ||
  fail "no bash completion for corvell-cli"
for size in 16 22 24 32 48 64 128 256; do
  [ -s "$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png" ] ||
    fail "no ${size}x$size icon"
done

# One version everywhere: the project's, which the package carries.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "the build names no project version"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo's latest release is not $version"
# Docks match the window (class "corvell") to its launcher.
grep -q '^StartupWMClass=corvell$' "$prefix/share/applications/$app_id.desktop" ||
  fail "the desktop entry names no StartupWMClass"
for program in corvell corvell-cli; do
  if readelf -S "$prefix/bin/$program" | grep -q '\.comment'; then
    fail "bin/$program keeps its .comment section"
  fi
done
# Help and version answer on a terminal without any display; a mistake opens no window either.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home")
[ "$("${no_display[@]}" "$prefix/bin/corvell" --version)" = "corvell $version" ] ||
  fail "corvell --version does not say corvell $version"
[ "$("${no_display[@]}" "$prefix/bin/corvell-cli" --version | head -n 1)" = "corvell-cli $version" ] ||
  fail "corvell-cli --version does not say corvell-cli $version"
"${no_display[@]}" "$prefix/bin/corvell" --help >"$tmp/help.txt" 2>"$tmp/err.txt" ||
  { cat "$tmp/err.txt" >&2; fail "corvell --help failed"; }
for word in 'Usage: corvell' --check-start XDG_DOCUMENTS_DIR user-dirs.dirs; do
  grep -q -- "$word" "$tmp/help.txt" || fail "corvell --help does not mention $word"
done
status=0
"${no_display[@]}" "$prefix/bin/corvell" --no-such-option >/dev/null 2>"$tmp/err.txt" || status=$?
[ "$status" -eq 2 ] || fail "an unknown option ended corvell with $status, not 2"
grep -q 'unknown option --no-such-option' "$tmp/err.txt" || fail "corvell did not name the option"
# The manual pages say where the documents folder comes from.
for page in corvell corvell-cli; do
  zcat "$prefix/share/man/man1/$page.1.gz" | grep -q 'user\\-dirs.dirs' ||
    fail "$page(1) does not name user-dirs.dirs"
done

# The catalogue as the installed command-line tool lists it, started from `dir`.
list_from() {
  local dir=$1 bin=$2
  (cd "$dir" && HOME=$home "$bin/corvell-cli" --list-profiles) >"$tmp/list.txt" 2>"$tmp/err.txt" ||
    { cat "$tmp/err.txt" >&2; fail "corvell-cli --list-profiles from $dir failed"; }
  grep -q $'\tzazi.h264.720p\t' "$tmp/list.txt" || fail "no catalogue found from $dir"
}

# The desktop program builds its main window from the catalogue it found.
start_from() {
  local dir=$1 bin=$2
  (cd "$dir" && HOME=$home QT_QPA_PLATFORM=offscreen "$bin/corvell" --check-start) \
    >"$tmp/start.txt" 2>"$tmp/err.txt" ||
    { cat "$tmp/start.txt" "$tmp/err.txt" >&2; fail "corvell --check-start from $dir failed"; }
  local data
  data=$(cd "$bin/../share/corvell" && pwd -P)/Profile/
  grep -qE "^${data//./\\.}: [1-9][0-9]* profiles$" "$tmp/start.txt" ||
    { cat "$tmp/start.txt" >&2; fail "corvell did not take its catalogue from $data"; }
}

list_from "$home" "$prefix/bin"
list_from "$tmp/elsewhere" "$prefix/bin"
list_from / "$prefix/bin"
start_from "$home" "$prefix/bin"
start_from "$tmp/elsewhere" "$prefix/bin"

# Packages are built in one place and installed in another: the data is found relative to the
# programs.
mv "$prefix" "$tmp/moved"
list_from "$home" "$tmp/moved/bin"
start_from "$home" "$tmp/moved/bin"
echo "install layout ok"
