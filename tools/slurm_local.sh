#!/usr/bin/env bash
# A one-node Slurm cluster on this machine, for the tests of kalvo-class and kalvo-slurm on
# Slurm: Debian's slurmctld, slurmd and munge (tools/setup.sh installs them), run as root.
#
#   bash tools/slurm_local.sh start        starts a cluster in a new folder under the temporary
#                                          directory and prints the folder; its clients need
#                                          SLURM_CONF=FOLDER/slurm.conf
#   bash tools/slurm_local.sh stop FOLDER  cancels its jobs, stops its daemons, removes FOLDER
#
# Everything of the cluster lives in its folder: a generated munge key and munged's socket, a
# generated slurm.conf (one node with this machine's cores, two free ports of its own, no
# cgroups: processes tracked by their parent, no task binding), the controller's state, the
# node's spool and the logs. Nothing of the system's own Slurm or munge (/etc/slurm,
# /etc/munge, their sockets and daemons) is read or touched, and stop acts only on a folder
# that start made, and only on the daemons whose command lines name that folder.
set -euo pipefail
export LC_ALL=C
PATH=$PATH:/usr/sbin:/sbin  # the daemons, for a PATH without them
me=slurm_local.sh
marker=kalvo-slurm-local  # the file by which stop knows a folder that start made
node=kalvo1

die() {
  echo "$me: $*" >&2
  exit 1
}

# Polls `condition` (a command) every 0.2 s for at most `seconds`; fails when it never holds.
wait_for() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 5; i++)); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

# The TCP ports some program listens on, from the kernel's tables (no tool needed).
listening_ports() {
  awk 'FNR > 1 && $4 == "0A" { split($2, a, ":"); print strtonum("0x" a[2]) }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null | sort -un
}

# Two consecutive ports from 20000 to 59999 that nothing listens on, drawn at random.
free_ports() {
  local used p
  used=" $(listening_ports | tr '\n' ' ') "
  for _ in $(seq 100); do
    p=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    [[ $used == *" $p "* || $used == *" $((p + 1)) "* ]] || { echo "$p $((p + 1))"; return 0; }
  done
  die "no two free ports found"
}

# The pid of the daemon whose pid file is `file`, if it runs and its command line names `dir`.
daemon_pid() {
  local file=$1 dir=$2 pid
  [ -f "$file" ] || return 1
  pid=$(tr -dc 0-9 <"$file")
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "$dir/" || return 1
  echo "$pid"
}

write_slurm_conf() {
  local dir=$1 ctld_port=$2 slurmd_port=$3 host
  host=$(uname -n)
  host=${host%%.*}
  cat >"$dir/slurm.conf" <<EOF
# A one-node test cluster made by tools/slurm_local.sh; everything of it is in $dir.
ClusterName=kalvotest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
PlugStackConfig=$dir/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/backfill
# A task that ends frees its CPU for the next at once (Slurm waits 3 s by default).
SchedulerParameters=batch_sched_delay=0
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
MaxArraySize=10001
NodeName=$node NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=kalvo Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
  : >"$dir/plugstack.conf"
}

# Starts munged for the cluster in `dir`; on failure prints why.
start_munge() {
  local dir=$1
  # munged wants its socket's folder open to all, and its key readable by root alone.
  mkdir -m 755 "$dir/munge"
  (umask 077 && head -c 1024 /dev/urandom >"$dir/munge/munge.key")
  munged --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
    --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" \
    --seed-file="$dir/munge/munged.seed" || {
    echo "munged did not start: $(tail -n 1 "$dir/log/munged.log" 2>/dev/null)"
    return 1
  }
  wait_for 30 test -S "$dir/munge/munge.socket" || { echo "munged made no socket"; return 1; }
}

node_idle() { [ "$(sinfo -h -n "$node" -o %t 2>/dev/null)" = idle ]; }
no_jobs() { [ -z "$(squeue -h -o %i 2>/dev/null)" ]; }
# A process that has ended (or only waits to be reaped).
gone() { [ ! -d "/proc/$1" ] || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }

start() {
  [ "$(id -u)" -eq 0 ] || die "the test cluster's daemons run as root"
  local daemon
  for daemon in munged slurmctld slurmd sinfo; do
    command -v "$daemon" >/dev/null ||
      die "$daemon is not installed (Debian packages slurmctld, slurmd, munge: bash tools/setup.sh)"
  done
  local dir ports
  dir=$(mktemp -d "${TMPDIR:-/tmp}/kalvo-slurm.XXXXXX")
  chmod 755 "$dir"
  touch "$dir/$marker"
  mkdir -p "$dir/state" "$dir/spool" "$dir/log"
  local why=""
  if ! why=$(start_munge "$dir"); then
    stop "$dir" >/dev/null 2>&1 || true
    die "$why"
  fi
  # The daemons bind their ports when they start; a port taken meanwhile by another program
  # shows as a daemon that does not come up, and the cluster is tried again on two others.
  export SLURM_CONF=$dir/slurm.conf
  local attempt
  for attempt in 1 2 3; do
    read -r -a ports <<<"$(free_ports)"
    [ ${#ports[@]} -eq 2 ] || die "no two free ports found"
    write_slurm_conf "$dir" "${ports[0]}" "${ports[1]}"
    slurmctld -f "$dir/slurm.conf" -c >/dev/null 2>&1 || true
    if wait_for 60 scontrol ping >/dev/null 2>&1; then
      slurmd -f "$dir/slurm.conf" -N "$node" >/dev/null 2>&1 || true
      wait_for 120 node_idle && break
      why="the node did not come up: $(tail -n 3 "$dir/log/slurmd.log" 2>/dev/null)"
    else
      why="slurmctld did not answer: $(tail -n 3 "$dir/log/slurmctld.log" 2>/dev/null)"
    fi
    stop_daemons "$dir" slurmd.pid slurmctld.pid
    if [ "$attempt" -eq 3 ]; then
      stop "$dir" >/dev/null 2>&1 || true
      die "$why"
    fi
  done
  echo "$dir"
}

# Ends the daemons of the cluster in `dir` whose pid files are given, in that order.
stop_daemons() {
  local dir=$1 file pid
  shift
  for file in "$@"; do
    if pid=$(daemon_pid "$dir/$file" "$dir"); then
      kill "$pid" 2>/dev/null || true
      wait_for 20 gone "$pid" || kill -9 "$pid" 2>/dev/null || true
    fi
  done
}

stop() {
  local dir
  dir=$(cd "$1" 2>/dev/null && pwd) || die "$1: no such folder"
  [ -f "$dir/$marker" ] || die "$dir: not a cluster that $me started; nothing done"
  export SLURM_CONF=$dir/slurm.conf
  if daemon_pid "$dir/slurmctld.pid" "$dir" >/dev/null; then
    scancel --full --quiet --user="$(id -un)" >/dev/null 2>&1 || true
    # The jobs end before their node does, so that no job step outlives the cluster.
    wait_for 30 no_jobs || true
  fi
  stop_daemons "$dir" slurmd.pid slurmctld.pid munge/munged.pid
  rm -rf "$dir"
}

case ${1:-} in
  start) [ $# -eq 1 ] || die "usage: $me start"; start ;;
  stop) [ $# -eq 2 ] || die "usage: $me stop FOLDER"; stop "$2" ;;
  *) die "usage: $me start | stop FOLDER" ;;
esac
