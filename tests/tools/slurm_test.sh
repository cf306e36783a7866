#!/usr/bin/env bash
# kalvo-class run --slurm and kalvo-slurm on a real Slurm: a one-node cluster of Debian's
# slurmctld and slurmd (tools/slurm_local.sh), started for this test and stopped after it,
# whatever happens.
#   - A study of 6 students with different seeds, 3 years through Slurm by the README's
#     command and by the README's array-job script: every file of every directory is byte for
#     byte that of the same study run serially, and each of the 18 runs of kalvo ran in the
#     task of its directory in that array job, on one evaluation thread.
#   - A class whose second directory cannot run: it is named with the reason, left as it was,
#     and the other two directories run their years.
#   - kalvo-slurm alone: tasks cancelled are LOST with Slurm's state as the reason; a job that
#     Slurm no longer knows is told by its tasks' exit statuses.
# Usage: bash tests/tools/slurm_test.sh BUILD_DIR
set -euo pipefail
export LC_ALL=C
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/tools/cluster_support.sh
source "$source_dir/tests/tools/cluster_support.sh"
fail() { echo "slurm test: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "the test cluster's daemons run as root; run the test as root"

tmp=$(mktemp -d)
cluster=""
cleanup() {
  [ -z "$cluster" ] || bash "$source_dir/tools/slurm_local.sh" stop "$cluster" || true
  rm -rf "$tmp"
}
trap cleanup EXIT
cluster=$(bash "$source_dir/tools/slurm_local.sh" start) || fail "the test cluster did not start"
export SLURM_CONF=$cluster/slurm.conf
export KALVO_SLURM_POLL=1
cd "$tmp"

# Polls for at most `seconds` until `command` holds.
wait_for() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds; i++)); do
    "$@" && return 0
    sleep 1
  done
  return 1
}

# The programs beside copies of kalvo-class and kalvo-slurm; each run of kalvo notes the array
# job and task it ran in, its evaluation threads and its directory.
note='${SLURM_ARRAY_JOB_ID:-none} ${SLURM_ARRAY_TASK_ID:-none} ${KALVO_THREADS:-unset}'
programs_noting_runs "$build" "$tmp" "$note"' $(basename "$PWD")' kalvo-class kalvo-slurm

# The README's commands for Slurm, with 3 years for 15 and 6 tasks for 200.
readme=$source_dir/README.md
command=$(grep -m 1 -- '^    kalvo-class run study .*--slurm$' "$readme" | sed 's/^ *//; s/--years 15/--years 3/')
script=$(awk '/^    #!\/bin\/bash$/ { on = 1 } on { print substr($0, 5) } on && /--task/ { exit }' "$readme" |
  sed 's/--array=1-200/--array=1-6/; s/--years 15/--years 3/')
[[ $command == "kalvo-class run study --years 3 "*" --slurm" ]] || fail "the README's command: $command"
grep -q -- '--task "$SLURM_ARRAY_TASK_ID"' <<<"$script" || fail "the README's script: $script"
export PATH=$tmp/bin:$PATH

# The study of 6 students, serially with the programs of the build, then through Slurm by the
# README's command and by its script.
"$build/kalvo-class" new serial --students 6 --from "$source_dir/examples/PARAM.TXT" \
  --different-seeds >/dev/null
mkdir by_hand
cp -r serial study
cp -r serial by_hand/study
options=${command#kalvo-class run study --years 3 }
"$build/kalvo-class" run serial --years 3 ${options% --slurm} >/dev/null
[ "$(find serial -name 'h001yr03.txt' | wc -l)" -eq 6 ] || fail "the serial study did not run 3 years"
# Each of the 6 directories ran its 3 years in the task of its own in job $1, on one
# evaluation thread.
runs_in_job() {
  local expected
  expected=$(for i in 1 2 3 4 5 6; do for _ in 1 2 3; do echo "$1 $i 1 student0$i"; done; done)
  [ "$(sort runs.txt)" = "$expected" ] || fail "the runs of kalvo were: $(sort runs.txt | head -n 20)"
  rm runs.txt
}

bash -c "$command" >out.txt 2>err.txt || fail "$command failed: $(cat err.txt)"
[ ! -s err.txt ] || fail "$command wrote to standard error: $(cat err.txt)"
job=$(sed -n '1s/^kalvo-class: Slurm job \([0-9]*\): 6 directories, 3 years each$/\1/p' out.txt)
[ -n "$job" ] || fail "the first line does not give the job: $(head -n 1 out.txt)"
[ "$(tail -n 1 out.txt)" = "kalvo-class: Slurm job $job, 3 years (run 3): 6 of 6 directories done" ] ||
  fail "the last line is '$(tail -n 1 out.txt)'"
diff -r --exclude=.kalvo-lock serial study >diff.txt ||
  fail "the study through Slurm differs from the serial one: $(head -n 5 diff.txt)"
[ -z "$(ls -d study/slurm.* 2>/dev/null)" ] || fail "the job's records were left in the study"
runs_in_job "$job"

echo "$script" >by_hand/study.sbatch
job=$(cd by_hand && sbatch --parsable --output=/dev/null study.sbatch) ||
  fail "Slurm refused the README's script"
job=${job%%;*}
ended() {
  local out
  out=$(squeue -h -r -t all -j "$job" -o %T) && [ "$(grep -c . <<<"$out")" -eq 6 ] &&
    ! grep -qvx -e COMPLETED -e FAILED -e CANCELLED -e TIMEOUT -e NODE_FAIL <<<"$out"
}
wait_for 300 ended || fail "the README's script did not end: $(squeue -h -r -t all -j "$job")"
diff -r --exclude=.kalvo-lock serial by_hand/study >diff.txt ||
  fail "the study of the README's script differs from the serial one: $(head -n 5 diff.txt)"
runs_in_job "$job"

# A class whose second directory's PARAM.TXT is broken: the others run their 2 years.
"$build/kalvo-class" new broken --students 3 --from "$source_dir/examples/PARAM.TXT" >/dev/null
sed -i '29s/.*/ many/' broken/student02/PARAM.TXT
cp -r broken/student02 before
status=0
bin/kalvo-class run broken --years 2 --strategy best --slurm >out.txt 2>err.txt || status=$?
[ "$status" -eq 2 ] || fail "a failing directory gave exit status $status"
grep -q '^kalvo-class: broken/student02: kalvo: PARAM.TXT, line 29' err.txt ||
  fail "the failing directory is not named with its reason: $(cat err.txt)"
grep -q '^kalvo-class: 1 directory failed: broken/student02; the tasks.* messages are in broken/slurm\.' err.txt ||
  fail "the failures are not summed up: $(cat err.txt)"
[[ $(tail -n 1 out.txt) == *"years (run 2): 2 of 3 directories done, 1 failed" ]] ||
  fail "the last line is '$(tail -n 1 out.txt)'"
for s in 01 03; do
  [ "$(awk 'NR == 1 { print $1 + 0 }' "broken/student$s/RUN.SYS")" = 3 ] ||
    fail "broken/student$s did not run 2 years"
done
diff -r --exclude=.kalvo-lock before broken/student02 >/dev/null ||
  fail "the failing directory was changed"

# kalvo-slurm alone: two tasks that would run for minutes, the first cancelled while running,
# then the second.
mkdir -p dirs/a dirs/b
printf '%s\n' dirs/a dirs/b >list.txt
job=$(bin/kalvo-slurm submit records --list list.txt -- sleep 300) || fail "kalvo-slurm submit failed"
tab=$'\t'
running() { grep -qx "1${tab}RUNNING${tab}$tmp/dirs/a${tab}" <<<"$(bin/kalvo-slurm states records)"; }
wait_for 60 running || fail "task 1 never ran: $(bin/kalvo-slurm states records)"
bin/kalvo-slurm cancel records || fail "kalvo-slurm cancel failed"
lost() { [ "$(bin/kalvo-slurm states records | cut -f 2 | sort -u)" = LOST ]; }
wait_for 60 lost || fail "the cancelled tasks are not LOST: $(bin/kalvo-slurm states records)"
grep -q "^1${tab}LOST${tab}$tmp/dirs/a${tab}Slurm ended it: CANCELLED" <<<"$(bin/kalvo-slurm states records)" ||
  fail "a cancelled task's reason: $(bin/kalvo-slurm states records)"
status=0
bin/kalvo-slurm wait records >out.txt 2>err.txt || status=$?
[ "$status" -eq 1 ] && grep -q "^kalvo-slurm: $tmp/dirs/b: Slurm ended it: CANCELLED" err.txt ||
  fail "wait on a cancelled job: status $status, $(cat out.txt err.txt)"

# A job that Slurm no longer knows (as after a restart of days): its tasks by their exit status.
mkdir forgotten
printf '%s\n' "$tmp/dirs/a" "$tmp/dirs/b" "$tmp/dirs/a" >forgotten/directories
echo 999999 >forgotten/job
echo 0 >forgotten/1.status
echo 2 >forgotten/2.status
printf 'first\nkalvo: the reason\n\n' >forgotten/2.err
printf '1\tDONE\t%s\t\n2\tFAILED\t%s\tkalvo: the reason\n3\tLOST\t%s\tno longer known to Slurm, and no result (Slurm'"'"'s log: %s/forgotten/3.out)\n' \
  "$tmp/dirs/a" "$tmp/dirs/b" "$tmp/dirs/a" "$tmp" >expected.txt
bin/kalvo-slurm states forgotten >states.txt || fail "states of a forgotten job failed"
diff expected.txt states.txt >&2 || fail "the states of a forgotten job differ"
echo "slurm test: passed"
