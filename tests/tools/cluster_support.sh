# shellcheck shell=bash
# What the cluster tests (slurm_test.sh, ssh_test.sh) share; sourced.

# The programs of the build BUILD in TMP/bin beside copies of the scripts named, kalvo a wrapper
# that appends to TMP/runs.txt, for every run, the line that the shell expression NOTE expands
# to. Usage: programs_noting_runs BUILD TMP NOTE SCRIPT...
programs_noting_runs() {
  local build=$1 tmp=$2 note=$3 script
  shift 3
  mkdir "$tmp/bin"
  for script in "$@"; do cp "$build/$script" "$tmp/bin/"; done
  ln -s "$build/kalvo-decisions" "$tmp/bin/kalvo-decisions"
  printf '#!/bin/sh\necho "%s" >>"%s/runs.txt"\nexec "%s/kalvo" "$@"\n' "$note" "$tmp" "$build" \
    >"$tmp/bin/kalvo"
  chmod +x "$tmp/bin/kalvo"
}

# A TCP port from 20000 to 59999 that nothing listens on (by the kernel's tables), drawn at
# random.
free_port() {
  local used p
  used=" $(awk 'FNR > 1 && $4 == "0A" { split($2, a, ":"); print strtonum("0x" a[2]) }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null | tr '\n' ' ') "
  for _ in $(seq 100); do
    p=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    [[ $used == *" $p "* ]] || { echo "$p"; return 0; }
  done
  return 1
}
