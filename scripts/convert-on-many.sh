#!/bin/bash
# Converts every file below a folder on several machines: GNU parallel runs one corvell-cli per
# file on the hosts it is given, as many at once on each as it has cores, and this script collects
# the outcomes into a summary. Installed as corvell-convert-on-many.
#
#   corvell-convert-on-many -S HOSTS [-S HOSTS]... --profile ID --out DIR [options] FOLDER
#                           [-- CORVELL-CLI-OPTIONS...]
#
#   -S, --sshlogin HOSTS   hosts as GNU parallel takes them: comma-separated, ":" is this machine,
#                          "8/host" runs 8 at once there (may be given more than once)
#   --sshloginfile FILE    hosts from a file, one a line
#   --ssh COMMAND          the command that reaches a host (default: ssh)
#   --profile ID           the corvell-cli profile (corvell-cli --list-profiles)
#   --out DIR              output folder; the files keep their subfolders below FOLDER
#   --jobs N               files at once on each host (default: one per core)
#   --cli PROGRAM          the corvell-cli to run on every host (default: corvell-cli on its PATH)
#   --split-over SECONDS   a file longer than this is converted in pieces (10 s of video each,
#                          or corvell-cli's --piece-seconds) spread over the hosts like files,
#                          then joined on this machine; outputs that cannot be made in pieces
#                          convert whole
#   -- ...                 further corvell-cli options for every file, e.g. -- --size 640x360
#
# Every host must see FOLDER and DIR at the same paths (a shared file system) and have corvell-cli
# installed. Hosts that cannot be reached (or lack corvell-cli) at the start are left out and
# named; a file whose host fails is tried again on another host. Each output has a fixed name,
# FILE + "." + the profile's extension in FILE's subfolder of DIR, and appears only when its
# conversion finished, so running the same command again converts only the files that have no
# output yet. Ctrl-C (or SIGTERM, SIGHUP) lets every running corvell-cli finish its output, then
# prints the summary so far; the next run goes on from there.
#
# A file spread over the hosts keeps its finished pieces in a hidden work folder beside its
# output; the job log names the host of each piece ("convert-one K" in the command), and a run
# stopped part-way goes on from the pieces kept.
#
# The summary (one line per file: finished, failed, not-media or stopped, then the counts) is
# printed and kept in DIR/convert-on-many.summary; parallel's job log of every run is kept in
# DIR/convert-on-many.joblog and each file's corvell-cli output in DIR/convert-on-many.logs/.
# Exit status: 0 every file finished, 1 otherwise, 2 bad arguments, 130 interrupted.
set -euo pipefail

program=$(basename "$0")
# The usage text above; on standard output for --help, else on standard error with status 2.
usage() {
  local text
  text=$(sed -n '/^#   corvell-convert-on-many/,/^# Exit status/p' "$0" | sed 's/^# \{0,1\}//')
  if [ "${1:-}" = help ]; then
    printf '%s\n' "$text"
    exit 0
  fi
  printf '%s\n' "$text" >&2
  exit 2
}
die() {
  echo "$program: $*" >&2
  exit 2
}

hosts=()
profile=""
out=""
folder=""
jobs=()
cli=corvell-cli
ssh=""
split_over=""
extra=()
while (($#)); do
  case $1 in
    -S | --sshlogin) (($# >= 2)) || usage; IFS=, read -ra more <<<"$2"; hosts+=("${more[@]}"); shift 2 ;;
    --sshloginfile)
      (($# >= 2)) || usage
      [ -r "$2" ] || die "cannot read $2"
      while IFS= read -r line; do
        [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
        IFS=, read -ra more <<<"$line"
        hosts+=("${more[@]}")
      done <"$2"
      shift 2
      ;;
    --ssh) (($# >= 2)) || usage; ssh=$2; shift 2 ;;
    --profile) (($# >= 2)) || usage; profile=$2; shift 2 ;;
    --out) (($# >= 2)) || usage; out=$2; shift 2 ;;
    --jobs) (($# >= 2)) || usage; jobs=(--jobs "$2"); shift 2 ;;
    --cli) (($# >= 2)) || usage; cli=$2; shift 2 ;;
    --split-over)
      (($# >= 2)) || usage
      [[ $2 =~ ^[0-9]+([.][0-9]+)?$ ]] && [ "$(awk -v s="$2" 'BEGIN { print (s > 0) }')" = 1 ] ||
        die "--split-over wants seconds above 0, not '$2'"
      split_over=$2
      shift 2
      ;;
    --) shift; extra=("$@"); break ;;
    -h | --help) usage help ;;
    -*) die "unknown option '$1'" ;;
    *) [ -z "$folder" ] || die "one folder only"; folder=$1; shift ;;
  esac
done
((${#hosts[@]})) || die "no hosts: give -S HOSTS (':' is this machine)"
[ -n "$profile" ] || die "--profile is missing"
[ -n "$out" ] || die "--out is missing"
[ -n "$folder" ] || die "no folder"
[ -d "$folder" ] || die "not a folder: $folder"
command -v parallel >/dev/null || die "GNU parallel is not installed (Debian package parallel)"
for word in "${extra[@]}"; do
  case $word in
    -o | --output | --output=* | --out | --out=*) die "the output names are this script's: no $word" ;;
    --split-step | --resume) die "the script runs the parts of a file itself: no $word" ;;
  esac
done

# The extension the outputs get: the one asked with --ext, else the profile's first.
ext=""
for ((i = 0; i + 1 < ${#extra[@]}; i++)); do
  [ "${extra[i]}" = --ext ] && ext=${extra[i + 1]}
done
if [ -z "$ext" ]; then
  ext=$("$cli" --list-profiles 2>/dev/null |
    awk -F '\t' -v id="$profile" '$2 == id { split($4, e, ","); print e[1]; exit }') ||
    die "cannot run $cli here to read its profiles"
  [ -n "$ext" ] || die "unknown profile \"$profile\" (see $cli --list-profiles)"
fi

# The other hosts see the same absolute paths.
folder=$(realpath -- "$folder")
out=$(realpath -m -- "$out")
mkdir -p "$out"
summary=$out/convert-on-many.summary
joblog=$out/convert-on-many.joblog
logs=$out/convert-on-many.logs
mkdir -p "$logs"
# One run at a time into a folder: what a run finds half-written there is then its own to clear.
# The lock is this shell's: every program it starts gets its descriptor closed ("9>&-"), so that
# a helper that outlives its program for a moment (a symbolizer, say) does not hold it.
exec 9>"$out/convert-on-many.lock"
flock -n 9 || die "another run converts into $out"

# Every file below the folder, in byte order whatever the locale; an output folder inside it is
# left out.
mapfile -d '' files < <(cd "$folder" &&
  find . -path "./${out#"$folder"/}" -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z)
((${#files[@]})) || die "no files in $folder"

# A conversion writes into a hidden work file beside its output and corvell-cli into a hidden
# partial file beside that; both stay behind only when a run was killed outright. They are
# removed, and their files converted again.
work_mark=.convert-on-many-part
# So are the unfinished pieces in the work folders of files spread over the hosts (a part
# killed outright leaves one); the pieces kept under their names stay.
unfinished=(-type f \( -name ".*$work_mark.$ext" -o -name '.*_(new)_????.part*'
  -o -path '*.work/.piece_*' -o -path '*.work/.rest.*' \))
clear_unfinished() {
  find "$out" "${unfinished[@]}" -delete
}
clear_unfinished

# The output of a file (its path below the folder): the same path below the output folder, with
# the extension added.
output_of() {
  output=$out/$1.$ext
}

# A stop signal ends the run: nothing more starts, and the conversions under way finish their
# outputs first (below).
interrupted=0
parallel_pid=""
stop() {
  interrupted=1
  [ -z "$parallel_pid" ] || kill -TERM "$parallel_pid" 2>/dev/null || true
}
trap stop INT TERM HUP

# Which hosts answer, each checked at once: the host runs `corvell-cli --version`. A login is
# parallel's: "[N/]host" through --ssh, or "[N/]command ... host" with a command of its own.
ssh_command=(ssh -o BatchMode=yes -o ConnectTimeout=15)
[ -z "$ssh" ] || read -ra ssh_command <<<"$ssh"
check_dir=$(mktemp -d)
cleanup() { rm -rf "$check_dir"; }
trap cleanup EXIT
for i in "${!hosts[@]}"; do
  login=${hosts[i]}
  target=${login#*/}
  [[ $login == */* && ${login%%/*} =~ ^[0-9]+$ ]] || target=$login
  check=$(printf '%q --version' "$cli")
  (
    if [ "$target" = : ]; then
      command -v "$cli" >/dev/null && "$cli" --version
    elif [[ $target == *" "* ]]; then
      read -ra words <<<"$target"
      timeout 30 "${words[@]}" "$check"
    else
      timeout 30 "${ssh_command[@]}" "$target" "$check"
    fi
  ) </dev/null >/dev/null 2>"$check_dir/$i" 9>&- || echo failed >"$check_dir/$i.failed" &
done
wait
reachable=()
left_out=()
for i in "${!hosts[@]}"; do
  if [ -e "$check_dir/$i.failed" ]; then
    reason=$(grep -v '^$' "$check_dir/$i" | tail -n 1 || true)
    left_out+=("${hosts[i]}: ${reason:-no answer}")
    echo "$program: left out ${hosts[i]}: ${reason:-no answer}" >&2
  else
    reachable+=(--sshlogin "${hosts[i]}")
  fi
done

# What is still to convert: the files without an output.
todo=()
before=0
for file in "${files[@]}"; do
  output_of "$file"
  if [ -s "$output" ]; then
    before=$((before + 1))
  else
    todo+=("$file")
  fi
done

# Run on every host: corvell-cli writes the work file, which takes the output's name only when
# the conversion finished; a stopped or failed conversion leaves nothing. Stop signals are for
# corvell-cli, which finishes its output first; this shell waits for it and clears up after it.
# A file that is no media is settled (exit 0, said on standard output), so that it is not tried
# again on every other host. STEP is "whole" for a file converted as one, else the part of a
# file spread over the hosts (corvell-cli's --split-step): a piece or the sound, kept in the
# file's work folder, or the join, which makes the output.
# shellcheck disable=SC2016  # expanded by the host's shell
convert_one='trap : INT TERM HUP; step=$1; work=$2; final=$3; cli=$4; shift 4;
case $step in whole) ;; *) set -- --split-step "$step" "$@" ;; esac;
rm -f -- "$work"; "$cli" "$@"; status=$?;
if [ "$status" -eq 0 ]; then
  case $step in whole | join) ;; *) exit 0 ;; esac;
  if [ -e "$final" ]; then echo "$final exists already" >&2; rm -f -- "$work"; exit 1; fi;
  mv -- "$work" "$final" || exit 1; sync -- "$final" "${final%/*}" 2>/dev/null; exit 0;
fi;
rm -f -- "$work";
if [ "$status" -eq 3 ]; then echo "convert-on-many: not media"; exit 0; fi;
exit "$status"'

# The jobs: a file and its step ("whole", or a part of a file spread over the hosts). A file
# longer than --split-over is planned here (corvell-cli makes its work folder, or keeps the one
# an earlier run left, and names the parts still missing); its join runs here once every part is
# done.
job_files=()
job_steps=()
declare -A split_of
for file in "${todo[@]}"; do
  ((!interrupted)) || break
  step=whole
  if [ -n "$split_over" ]; then
    seconds=$("$cli" --info "$folder/$file" 2>/dev/null 9>&- |
      awk '/^Duration: [0-9]+:[0-9]+:[0-9.]+$/ { split($2, t, ":"); print t[1] * 3600 + t[2] * 60 + t[3]; exit }') ||
      seconds=""
    if [ -n "$seconds" ] && [ "$(awk -v d="$seconds" -v s="$split_over" 'BEGIN { print (d > s) }')" = 1 ]; then
      mkdir -p "$out/$(dirname -- "$file")"
      plan=$("$cli" -q --profile "$profile" "${extra[@]}" --split-step plan \
        -o "$(dirname -- "$out/$file")/.$(basename -- "$file")$work_mark.$ext" -- "$folder/$file" \
        2>"$check_dir/plan.err" 9>&-) || plan=""
      pieces=$(sed -n 's/^pieces: \([0-9]*\)$/\1/p' <<<"$plan")
      if [ -n "$pieces" ] && ((pieces > 0)); then
        split_of[$file]=$pieces
        read -ra missing <<<"$(sed -n 's/^missing://p' <<<"$plan")"
        for part in "${missing[@]}"; do
          job_files+=("$file")
          job_steps+=("$part")
        done
        continue
      fi
    fi
  fi
  job_files+=("$file")
  job_steps+=("$step")
done

run_log=$check_dir/joblog
if ((${#job_files[@]} && ${#reachable[@]} && !interrupted)); then
  ssh_option=()
  [ -z "$ssh" ] || ssh_option=(--ssh "$ssh")
  # A file that fails is tried once on each host at most. TERM then 60 s for every corvell-cli
  # to finish its output (over ssh, parallel's helper on the host does the same); KILL only for
  # one that hangs. parallel runs in a session of its own so that Ctrl-C reaches it once, from
  # here, and not a second time from the terminal.
  # The shell each job runs in is named here: on a host, parallel's wrapper otherwise takes the
  # login environment's SHELL, and where that is unset it runs nothing and reports success.
  retries=$((${#reachable[@]} / 2))
  for i in "${!job_files[@]}"; do printf '%s\0%s\0' "${job_files[i]}" "${job_steps[i]}"; done |
    PARALLEL_SHELL=/bin/sh setsid parallel --null -N 2 --quote "${reachable[@]}" "${ssh_option[@]}" \
      "${jobs[@]}" --retries "$retries" --termseq TERM,60000,KILL,25 --joblog "$run_log" \
      --results "$logs/{1}.{2}.log" \
      sh -c "$convert_one" convert-one {2} "$out/{1//}/.{1/}$work_mark.$ext" "$out/{1//}/{1/}.$ext" \
      "$cli" -q --profile "$profile" "${extra[@]}" -o "$out/{1//}/.{1/}$work_mark.$ext" \
      -- "$folder/{1}" 9>&- &
  parallel_pid=$!
  ((!interrupted)) || kill -TERM "$parallel_pid" 2>/dev/null || true
  # wait returns early for each trapped signal; parallel has ended once it is gone.
  while kill -0 "$parallel_pid" 2>/dev/null; do wait "$parallel_pid" || true; done
  [ ! -f "$run_log" ] || { echo "# run of $(date -u +%FT%TZ)"; cat "$run_log"; } >>"$joblog"
  # parallel lets go of a job on another host by ending its ssh, and the corvell-cli there may
  # still be finishing or stopping: it gets the minute a job here gets, seen by its unfinished
  # files going. What is still there then is no one's any more.
  for _ in $(seq 600); do
    [ -n "$(find "$out" "${unfinished[@]}" -print -quit)" ] || break
    sleep 0.1
  done
  clear_unfinished
fi

# This run's job log: sequence number (the place in the jobs), host, start, run time, bytes sent
# and returned, exit status, signal, command. A file's outcome is its first failed part's.
declare -A exit_of failed_parts parts_ran
if [ -f "$run_log" ]; then
  while IFS=$'\t' read -r seq _ _ _ _ _ exitval signal _; do
    [[ $seq =~ ^[0-9]+$ ]] || continue
    ((signal == 0)) || exitval=$((128 + signal))
    file=${job_files[seq - 1]}
    step=${job_steps[seq - 1]}
    parts_ran[$file]=$((${parts_ran[$file]:-0} + 1))
    if [ "$step" = whole ] || [ "$exitval" != 0 ]; then
      [ "${exit_of[$file]:-0}" != 0 ] || exit_of[$file]=$exitval
      [ "$step" = whole ] || [ "$exitval" = 0 ] || failed_parts[$file]+=" $step"
    else
      exit_of[$file]=${exit_of[$file]:-0}
    fi
  done <"$run_log"
fi

# The joins, here, of the files whose parts are all done (in this run or before it).
declare -A parts_of
for file in "${job_files[@]}"; do parts_of[$file]=$((${parts_of[$file]:-0} + 1)); done
for file in "${!split_of[@]}"; do
  ((!interrupted)) || break
  [ -z "${failed_parts[$file]:-}" ] || continue
  [ "${parts_ran[$file]:-0}" = "${parts_of[$file]:-0}" ] || continue
  status=0
  sh -c "$convert_one" convert-one join "$(dirname -- "$out/$file")/.$(basename -- "$file")$work_mark.$ext" \
    "$out/$file.$ext" "$cli" -q --profile "$profile" "${extra[@]}" \
    -o "$(dirname -- "$out/$file")/.$(basename -- "$file")$work_mark.$ext" -- "$folder/$file" \
    >"$logs/$file.join.log" 2>&1 </dev/null 9>&- || status=$?
  exit_of[$file]=$status
  ((status == 0)) || failed_parts[$file]+=" join"
done

finished=0 failed=0 notmedia=0 stopped=0
{
  for host in "${left_out[@]}"; do
    echo "left-out   $host"
  done
  for file in "${files[@]}"; do
    path=$folder/$file
    code=${exit_of[$file]:-}
    output_of "$file"
    if [ -s "$output" ]; then
      echo "finished   $path"
      finished=$((finished + 1))
    elif [ "$code" = 0 ] && grep -qx 'convert-on-many: not media' "$logs/$file.whole.log" 2>/dev/null; then
      echo "not-media  $path"
      notmedia=$((notmedia + 1))
    elif [ -n "${failed_parts[$file]:-}" ]; then
      echo "failed     $path (exit $code in part${failed_parts[$file]})"
      failed=$((failed + 1))
    elif [ -n "${split_of[$file]:-}" ] && ((interrupted)); then
      echo "stopped    $path"
      stopped=$((stopped + 1))
    elif [ -n "${split_of[$file]:-}" ]; then
      echo "failed     $path (not run: no host)"
      failed=$((failed + 1))
    elif [ -n "$code" ]; then
      echo "failed     $path (exit $code)"
      failed=$((failed + 1))
    elif ((interrupted)); then
      echo "stopped    $path"
      stopped=$((stopped + 1))
    else
      echo "failed     $path (not run: no host)"
      failed=$((failed + 1))
    fi
  done
  line="summary: $finished finished"
  ((before == 0)) || line+=" ($before before this run)"
  line+=", $failed failed, $notmedia not media"
  ((!interrupted)) || line+=", $stopped stopped"
  echo "$line"
} >"$summary"
cat "$summary"
((!interrupted)) || exit 130
((finished == ${#files[@]}))
