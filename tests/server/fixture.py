"""What the server tests share: a course made with kalvo-server new from the example class's
parameters, a server started on a free loopback port and stopped (or killed), snapshots of the
class directories, and the reference runs of matings --plan and kalvo."""
import filecmp
import hashlib
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
SERVER = os.path.join(BUILD, "kalvo-server")
TEST_SERVER = os.path.join(BUILD, "test_kalvo_server")  # the same with the tests' clock
KALVO = os.path.join(BUILD, "kalvo")
MATINGS = os.path.join(BUILD, "matings")
ADVICE = os.path.join(BUILD, "kalvo-advice")
PARAM = os.path.join(SOURCE, "examples", "PARAM.TXT")

# The tests' Argon2 cost (the least libsodium allows), and no proxy for loopback.
ENV = dict(os.environ, KALVO_SERVER_ARGON2="minimum", NO_PROXY="*", no_proxy="*")
for k in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
    ENV.pop(k, None)
    os.environ.pop(k, None)
os.environ["NO_PROXY"] = os.environ["no_proxy"] = "*"


def scratch():
    return tempfile.mkdtemp(prefix="kalvo-server-test-")


def small_param(root, herds=2, females=20, daughters=8):
    """A PARAM.TXT in `root` of the example class cut to `herds` herds of `females` females:
    a first run of a fraction of a second, where the class's size is not what a test is about."""
    with open(PARAM, newline="") as f:
        lines = f.read().replace("\r\n", "\n").split("\n")
    lines[28] = f" {herds}"
    lines[30] = f" {females} {daughters}"
    path = os.path.join(root, "SMALL.TXT")
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines[:37 + herds]) + "\r\n")
    return path


def make_course(root, students, different_seeds=False, extra=(), param=PARAM):
    """Makes COURSE in `root` for `students` [(login, name)] or [(login, name, team)], with the
    options `extra` of kalvo-server new and the class's PARAM.TXT `param`; returns (course,
    passwords)."""
    roster = os.path.join(root, "roster.csv")
    with open(roster, "w", newline="", encoding="utf-8") as f:
        f.write("login,name,team\n")
        for login, name, *team in students:
            f.write(f'{login},"{name}",{team[0] if team else ""}\n')
    course = os.path.join(root, "course")
    args = [SERVER, "new", course, "--param", param, "--roster", roster]
    if different_seeds:
        args.append("--different-seeds")
    args += list(extra)
    subprocess.run(args, check=True, env=ENV, stdout=subprocess.DEVNULL)
    return course, passwords(course)


def routes():
    """The server's route table, as kalvo-server routes prints it: [(method, path, access)]."""
    out = subprocess.run([SERVER, "routes"], check=True, env=ENV, capture_output=True,
                         text=True).stdout
    return [tuple(line.split(" ")) for line in out.splitlines()]


def passwords(course):
    with open(os.path.join(course, "passwords.csv")) as f:
        lines = f.read().split("\n")[1:]
    return dict(line.split(",") for line in lines if line)


class Clock:
    """The time of the server's test build (test_kalvo_server): a file that holds it, which
    KALVO_TEST_CLOCK names; set() moves it, for a server running or down."""

    def __init__(self, root, t):
        self.path = os.path.join(root, "clock")
        self.set(t)

    def set(self, t):
        with open(self.path + ".new", "w") as f:
            f.write(str(int(t)))
        os.replace(self.path + ".new", self.path)


class Server:
    """kalvo-server serve COURSE on a free port; stop() ends it, kill() is kill -9. With a
    `clock`, the server's test build on that clock."""

    def __init__(self, course, *extra, clock=None):
        program, env = SERVER, ENV
        if clock is not None:
            program, env = TEST_SERVER, dict(ENV, KALVO_TEST_CLOCK=clock.path)
        self.process = subprocess.Popen(
            [program, "serve", course, "--listen", "127.0.0.1:0", *extra], env=env,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if "serving" not in line:
            raise RuntimeError("the server did not start: " + line + self.process.stderr.read())
        self.port = int(line.rsplit(":", 1)[1].strip().strip("/"))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=30)
        self.close()

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(timeout=30)
        self.close()

    def close(self):
        self.process.stdout.close()
        self.process.stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def snapshot(path):
    """Every file under `path` (name -> SHA-256 of its bytes)."""
    out = {}
    for d, _, files in os.walk(path):
        for f in files:
            p = os.path.join(d, f)
            with open(p, "rb") as fh:
                out[os.path.relpath(p, path)] = hashlib.sha256(fh.read()).hexdigest()
    return out


def accounts(course):
    """The accounts table: (login, name, hash) rows."""
    with sqlite3.connect(os.path.join(course, "course.db")) as db:
        return db.execute("SELECT login, name, hash FROM accounts ORDER BY login").fetchall()


def sessions(course):
    with sqlite3.connect(os.path.join(course, "course.db")) as db:
        return db.execute("SELECT login, created, seen FROM sessions ORDER BY login").fetchall()


def runs_done(class_dir):
    with open(os.path.join(class_dir, "RUN.SYS")) as f:
        return int(f.readline().split()[0]) - 1


def reference_year(class_dir, out_dir, plan_rows, promote=None):
    """`class_dir` copied to `out_dir`, then matings --plan with `plan_rows` [(cow, sire)]
    (sire "" for none) and kalvo: the directory that the same choices should leave."""
    shutil.copytree(class_dir, out_dir)
    plan = os.path.join(os.path.dirname(out_dir), os.path.basename(out_dir) + "-plan.csv")
    with open(plan, "w") as f:
        f.write("cow,sire\n")
        for cow, sire in plan_rows:
            f.write(f"{cow},{sire}\n")
    args = [MATINGS, "--plan", plan] + (["--promote", str(promote)] if promote else [])
    subprocess.run(args, cwd=out_dir, check=True, env=ENV, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run([KALVO], cwd=out_dir, check=True, env=ENV, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def advice_plan(class_dir, scratch_dir):
    """The PLAN.CSV that kalvo-advice writes for `class_dir`, made in a copy under
    `scratch_dir` (the class directory is left as it is): the course's default decision of
    the advice's plan. Returns its path."""
    copy = os.path.join(scratch_dir, "advice-" + os.path.basename(class_dir))
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(class_dir, copy)
    subprocess.run([ADVICE], cwd=copy, check=True, env=ENV, stdout=subprocess.DEVNULL)
    return os.path.join(copy, "PLAN.CSV")


def default_year(class_dir, scratch_dir):
    """`class_dir` advanced as the course's default of the advice's plan advances it: matings
    --plan with kalvo-advice's PLAN.CSV, then kalvo."""
    plan = advice_plan(class_dir, scratch_dir)
    subprocess.run([MATINGS, "--plan", plan], cwd=class_dir, check=True, env=ENV,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([KALVO], cwd=class_dir, check=True, env=ENV, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def same_tree(a, b):
    """The names of the files that differ between the trees `a` and `b` (empty: the same)."""
    differ = []
    sa, sb = snapshot(a), snapshot(b)
    for name in sorted(set(sa) | set(sb)):
        if sa.get(name) != sb.get(name):
            differ.append(name)
    return differ
