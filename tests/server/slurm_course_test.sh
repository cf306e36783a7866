#!/usr/bin/env bash
# The course server's advance through Slurm, on a one-node cluster of Debian's slurmctld and
# slurmd (tools/slurm_local.sh), started for this test and stopped after it, whatever happens.
# Usage: bash tests/server/slurm_course_test.sh BUILD_DIR
set -euo pipefail
export LC_ALL=C
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "slurm course test: the test cluster's daemons run as root" >&2; exit 1; }
cluster=""
cleanup() {
  [ -z "$cluster" ] || bash "$source_dir/tools/slurm_local.sh" stop "$cluster" || true
}
trap cleanup EXIT
cluster=$(bash "$source_dir/tools/slurm_local.sh" start) || { echo "the test cluster did not start" >&2; exit 1; }
export SLURM_CONF=$cluster/slurm.conf
export KALVO_SLURM_POLL=1
python3 "$source_dir/tests/server/slurm_course_test.py" "$build"
