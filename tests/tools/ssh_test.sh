#!/usr/bin/env bash
# kalvo-class run --sshloginfile over real ssh: Debian's sshd, started by this test on loopback
# on a free port with a configuration, host key and authorized key of its own in a temporary
# folder, and stopped after it. The command of the README, as written, with a nodes.txt of one
# `N/user@host` line (the port and key reach ssh through GNU parallel's PARALLEL_SSH), gives
# byte for byte the files of the same study run serially, and each of its runs of kalvo came
# in through ssh. Nothing of the system's sshd nor of ~/.ssh is used or changed.
# Usage: bash tests/tools/ssh_test.sh BUILD_DIR
set -euo pipefail
export LC_ALL=C
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/tools/cluster_support.sh
source "$source_dir/tests/tools/cluster_support.sh"
fail() { echo "ssh test: $*" >&2; exit 1; }
sshd=/usr/sbin/sshd
[ -x "$sshd" ] || fail "$sshd is not installed (Debian package openssh-server: bash tools/setup.sh)"
command -v ssh >/dev/null || fail "ssh is not installed (Debian package openssh-client)"

# What ~/.ssh holds before, to show that the test leaves it as it was.
home_ssh() { ls -lA --time-style=full-iso "$HOME/.ssh" 2>&1 || true; }
before=$(home_ssh)

tmp=$(mktemp -d)
sshd_pid=""
made_privsep=0
cleanup() {
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  # sshd, run as root, needs its privilege separation folder; made here only if it was missing.
  [ "$made_privsep" -eq 0 ] || rmdir /run/sshd 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
cd "$tmp"

port=$(free_port) || fail "no free port"

ssh-keygen -q -t ed25519 -N '' -C kalvo-test-host -f host_key
ssh-keygen -q -t ed25519 -N '' -C kalvo-test-user -f user_key
cp user_key.pub authorized_keys
echo "[127.0.0.1]:$port $(cat host_key.pub)" >known_hosts
cat >sshd_config <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $tmp/host_key
PidFile $tmp/sshd.pid
AuthorizedKeysFile $tmp/authorized_keys
AllowUsers $(id -un)
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PrintMotd no
Subsystem sftp internal-sftp
EOF
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
  mkdir -m 755 /run/sshd
  made_privsep=1
fi
"$sshd" -t -f sshd_config || fail "sshd refuses its configuration"
"$sshd" -D -e -f sshd_config 2>sshd.log &
sshd_pid=$!

export PARALLEL_SSH="ssh -F /dev/null -p $port -i $tmp/user_key -o IdentitiesOnly=yes -o BatchMode=yes -o UserKnownHostsFile=$tmp/known_hosts -o GlobalKnownHostsFile=/dev/null -o StrictHostKeyChecking=yes"
up=0
for _ in $(seq 240); do
  if $PARALLEL_SSH "$(id -un)@127.0.0.1" true 2>/dev/null; then up=1; break; fi
  kill -0 "$sshd_pid" 2>/dev/null || fail "sshd ended: $(cat sshd.log)"
  sleep 0.5
done
[ "$up" -eq 1 ] || fail "sshd did not answer: $(cat sshd.log)"

# The programs beside a copy of kalvo-class; each run of kalvo notes whether it came in through
# ssh.
programs_noting_runs "$build" "$tmp" '${SSH_CONNECTION:+ssh} $(basename "$PWD")' kalvo-class
export PATH=$tmp/bin:$PATH

"$build/kalvo-class" new serial --students 4 --from "$source_dir/examples/PARAM.TXT" --different-seeds \
  >/dev/null
cp -r serial study
"$build/kalvo-class" run serial --years 3 --strategy best >/dev/null
echo "2/$(id -un)@127.0.0.1" >nodes.txt
# The README's command.
kalvo-class run study --years 3 --strategy best --jobs 8 --sshloginfile nodes.txt >out.txt \
  2>err.txt || fail "the run over ssh failed: $(cat err.txt)"
[ "$(tail -n 1 out.txt)" = "kalvo-class: year 3 of 3 (run 3): 4 of 4 directories done" ] ||
  fail "the last line is '$(tail -n 1 out.txt)'"
diff -r --exclude=.kalvo-lock serial study >diff.txt ||
  fail "the study over ssh differs from the serial one: $(head -n 5 diff.txt)"
[ "$(find serial -name 'h001yr03.txt' | wc -l)" -eq 4 ] || fail "the serial study did not run 3 years"
expected=$(for i in 1 2 3 4; do for _ in 1 2 3; do echo "ssh student0$i"; done; done)
[ "$(sort runs.txt)" = "$expected" ] || fail "the runs of kalvo were: $(sort runs.txt)"
[ "$(home_ssh)" = "$before" ] || fail "$HOME/.ssh was changed"
echo "ssh test: passed"
