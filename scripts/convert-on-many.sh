#!/usr/bin/env bash
# Converts every file below a folder on several machines: GNU parallel runs one corvell-cli per
# file on the hosts it is given, as many at once on each as it has cores, and this script collects
# the exit statuses into a summary.
#
#   scripts/convert-on-many.sh -S HOSTS [-S HOSTS]... --profile ID --out DIR [options] FOLDER
#                              [-- CORVELL-CLI-OPTIONS...]
#
#   -S, --sshlogin HOSTS   hosts as GNU parallel takes them: comma-separated, ":" is this machine,
#                          "8/host" runs 8 at once there (may be given more than once)
#   --sshloginfile FILE    hosts from a file, one a line
#   --profile ID           the corvell-cli profile (corvell-cli --list-profiles)
#   --out DIR              output folder; the files keep their subfolders below FOLDER
#   --jobs N               files at once on each host (default: one per core)
#   --cli PROGRAM          the corvell-cli to run on every host (default: corvell-cli on its PATH)
#   -- ...                 further corvell-cli options for every file, e.g. -- --size 640x360
#
# Every host must see FOLDER and DIR at the same paths (a shared file system) and have corvell-cli
# installed. The summary (one line per file: finished, failed or not-media, then the counts) is
# printed and kept in DIR/convert-on-many.summary, parallel's job log beside it, each file's
# corvell-cli output in DIR/convert-on-many.logs/. A file is "not-media" when corvell-cli skipped
# it as no media; every other non-zero exit (a failed or stopped conversion, a host that could
# not be reached) counts as failed. Exit status: 0 every file finished, 1 otherwise, 2 bad
# arguments.
set -euo pipefail

# The usage text above; on standard output for --help, else on standard error with status 2.
usage() {
  local text
  text=$(sed -n '/^#   scripts/,/^# arguments/p' "$0" | sed 's/^# \{0,1\}//')
  if [ "${1:-}" = help ]; then
    printf '%s\n' "$text"
    exit 0
  fi
  printf '%s\n' "$text" >&2
  exit 2
}
die() {
  echo "convert-on-many.sh: $*" >&2
  exit 2
}

logins=()
profile=""
out=""
folder=""
jobs=()
cli=corvell-cli
extra=()
while (($#)); do
  case $1 in
    -S | --sshlogin) (($# >= 2)) || usage; logins+=(--sshlogin "$2"); shift 2 ;;
    --sshloginfile) (($# >= 2)) || usage; logins+=(--sshloginfile "$2"); shift 2 ;;
    --profile) (($# >= 2)) || usage; profile=$2; shift 2 ;;
    --out) (($# >= 2)) || usage; out=$2; shift 2 ;;
    --jobs) (($# >= 2)) || usage; jobs=(--jobs "$2"); shift 2 ;;
    --cli) (($# >= 2)) || usage; cli=$2; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    -h | --help) usage help ;;
    -*) die "unknown option '$1'" ;;
    *) [ -z "$folder" ] || die "one folder only"; folder=$1; shift ;;
  esac
done
((${#logins[@]})) || die "no hosts: give -S HOSTS (':' is this machine)"
[ -n "$profile" ] || die "--profile is missing"
[ -n "$out" ] || die "--out is missing"
[ -n "$folder" ] || die "no folder"
[ -d "$folder" ] || die "not a folder: $folder"
command -v parallel >/dev/null || die "GNU parallel is not installed (Debian package parallel)"

# The other hosts see the same absolute paths.
folder=$(realpath -- "$folder")
out=$(realpath -m -- "$out")
mkdir -p "$out"
summary=$out/convert-on-many.summary
joblog=$out/convert-on-many.joblog
logs=$out/convert-on-many.logs
rm -rf "$logs" "$joblog"
mkdir -p "$logs"

# Every file below the folder, in name order; an output folder inside it is left out.
mapfile -d '' files < <(cd "$folder" &&
  find . -path "./${out#"$folder"/}" -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z)
((${#files[@]})) || die "no files in $folder"

# One corvell-cli per file; its output folder mirrors the file's folder. -q quotes every word of
# the command for the remote shell, so names with blanks or quotes arrive intact. The numbered
# output files keep what each run printed, for the summary and for reading afterwards.
status=0
printf '%s\0' "${files[@]}" |
  parallel --null --quote "${logins[@]}" "${jobs[@]}" --joblog "$joblog" \
    --results "$logs/{#}" \
    "$cli" -q --profile "$profile" --out "$out/{//}" "${extra[@]}" -- "$folder/{}" ||
  status=$?
# parallel's own failures (not those of the jobs, which it counts up to 100) end here.
((status <= 100)) || die "parallel failed ($status)"

# The job log: sequence number, host, start, run time, bytes sent and returned, exit status,
# signal, command.
declare -A exit_of
while IFS=$'\t' read -r seq _ _ _ _ _ exitval signal _; do
  [[ $seq =~ ^[0-9]+$ ]] || continue
  ((signal == 0)) || exitval=$((128 + signal))
  exit_of[$seq]=$exitval
done <"$joblog"

finished=0 failed=0 notmedia=0
{
  for i in "${!files[@]}"; do
    seq=$((i + 1))
    file=$folder/${files[i]}
    code=${exit_of[$seq]:-}
    if [ "$code" = 0 ]; then
      echo "finished   $file"
      finished=$((finished + 1))
    elif [ -n "$code" ] && grep -qE '^summary: +0 finished, 0 failed, 0 stopped, 1 not media;' \
      "$logs/$seq" 2>/dev/null; then
      echo "not-media  $file"
      notmedia=$((notmedia + 1))
    else
      echo "failed     $file (exit ${code:-none: not run})"
      failed=$((failed + 1))
    fi
  done
  echo "summary: $finished finished, $failed failed, $notmedia not media"
} >"$summary"
cat "$summary"
((finished == ${#files[@]}))
