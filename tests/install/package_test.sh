#!/usr/bin/env bash
# Builds the Debian package from a release build and checks it as a Debian user meets it: lintian
# finds no error and no missing hardening, the package holds the files where
# `cmake --install --prefix /usr` puts them and declares the media and SDL libraries it opens at
# run time, apt-get installs it on this machine,
# the installed programs run from /usr/bin (the catalogue, the main window off screen, a
# conversion of a generated clip), man and bash-completion find their pages, and removing the
# package leaves no file behind. Installing needs root (or sudo).
#   package_test.sh BUILD_DIR FIXTURE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
fixtures=$(cd "$2" && pwd)
tmp=$(mktemp -d)
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
apt_get() {
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"
}
installed() {
  dpkg-query -W -f='${Status}' corvell 2>/dev/null | grep -q 'install ok installed'
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# A corvell that was there before is not ours to remove.
installed && fail "corvell is installed on this machine already; remove it before this test"
cleanup() {
  # A test that failed half-way still takes its package away again.
  if installed; then apt_get purge corvell >/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/corvell_${version}_amd64.deb
rm -f "$build"/corvell_*.deb
(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
[ -f "$deb" ] || fail "cpack made no $(basename "$deb")"

# Errors fail the test; warnings and notes are shown for the record.
echo "== lintian $(basename "$deb")"
status=0
lintian --fail-on error --display-info "$deb" >"$tmp/lintian.txt" 2>&1 || status=$?
grep -v 'running with root privileges' "$tmp/lintian.txt" || true
[ "$status" -eq 0 ] || fail "lintian reports an error"
# The programs carry the hardening of a distribution's packages.
if grep -q 'hardening-no-' "$tmp/lintian.txt"; then fail "the programs are built without hardening"; fi

depends=$(dpkg-deb -f "$deb" Depends)
for library in libavcodec59 libavformat59 libavfilter8 libavutil57 libswscale6 libswresample4 \
  libavdevice59 libsdl2-2.0-0 libqt6widgets6 libpugixml1v5; do
  [[ ", $depends," == *", $library"[\ ,]* ]] || fail "the package does not depend on $library"
done

[[ ", $(dpkg-deb -f "$deb" Recommends)," == *", parallel,"* ]] ||
  fail "the package does not recommend parallel (corvell-convert-on-many needs it)"

# The same files as an install into /usr.
DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >/dev/null
(cd "$tmp/root" && find . -type f -printf '%P\n') | LC_ALL=C sort >"$tmp/installed-files"
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./||; /[^/]$/p' | LC_ALL=C sort \
  >"$tmp/package-files"
diff -u "$tmp/installed-files" "$tmp/package-files" >&2 ||
  fail "the package's files differ from those of cmake --install --prefix /usr"

echo "== apt-get install $(basename "$deb")"
apt_get install "$deb" >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt-get install failed"; }
installed || fail "apt-get did not install corvell"
dpkg-query -L corvell | LC_ALL=C sort >"$tmp/owned"

home=$tmp/home
mkdir -p "$home"
cd "$home"
[ "$(command -v corvell-convert-on-many)" = /usr/bin/corvell-convert-on-many ] ||
  fail "corvell-convert-on-many is not on the PATH"
HOME=$home /usr/bin/corvell-cli --list-profiles >"$tmp/list.txt" ||
  fail "/usr/bin/corvell-cli --list-profiles failed"
grep -q $'\tzazi.h264.480p\t' "$tmp/list.txt" || fail "the installed catalogue has no zazi.h264.480p"
HOME=$home QT_QPA_PLATFORM=offscreen /usr/bin/corvell --check-start >"$tmp/start.txt" ||
  { cat "$tmp/start.txt" >&2; fail "/usr/bin/corvell --check-start failed"; }
grep -qE '^/usr/share/corvell/Profile/: [1-9][0-9]* profiles$' "$tmp/start.txt" ||
  { cat "$tmp/start.txt" >&2; fail "corvell did not take its catalogue from /usr/share/corvell"; }

# A generated clip through the installed engine, into a folder the conversion creates.
cp "$fixtures/h264_aac.mp4" "$home/clip.mp4"
HOME=$home /usr/bin/corvell-cli -q --profile zazi.h264.480p --trim 0,1 --out "$home/out" \
  clip.mp4 >"$tmp/convert.txt" 2>&1 || { cat "$tmp/convert.txt" >&2; fail "the conversion failed"; }
outputs=("$home"/out/clip.mp4_\(new\)_????.mp4)
[ "${#outputs[@]}" -eq 1 ] && [ -s "${outputs[0]}" ] || fail "the conversion left no output"
info=$(/usr/bin/corvell-cli --info "${outputs[0]}") || fail "the output cannot be read"
[[ $info == *"Video: h264"* ]] || fail "the output has no H.264 video"

# man and bash-completion find what the package put where they look (a machine whose dpkg leaves
# out manual pages has none to find).
if [ -f /usr/share/man/man1/corvell-cli.1.gz ] && command -v man >/dev/null; then
  for page in corvell-cli corvell-convert-on-many; do
    [ "$(man -w $page)" = /usr/share/man/man1/$page.1.gz ] || fail "man does not find $page(1)"
  done
fi
if [ -f /usr/share/bash-completion/bash_completion ]; then
  completion=$(bash -c 'source /usr/share/bash-completion/bash_completion
    _completion_loader corvell-cli; complete -p corvell-cli')
  [ "$completion" = "complete -F _corvell_cli corvell-cli" ] ||
    fail "bash-completion does not load the completion of corvell-cli"
fi

echo "== apt-get purge corvell"
cd /
apt_get purge corvell >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt-get purge failed"; }
installed && fail "corvell is still installed"
# Every path the package owned is gone, but for folders that other packages own too.
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  [ -d "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
  fail "$path is left behind"
done <"$tmp/owned"
echo "package ok: $(basename "$deb")"
