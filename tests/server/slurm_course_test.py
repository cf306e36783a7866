"""The advance of a course of 20 students through Slurm (kalvo-server serve --advance-with
slurm), on the test cluster that slurm_course_test.sh started: the server is killed (kill -9)
while the array job waits in a partition set down, the job runs to its end while no server
follows it, and the server started again finishes the advance from that job. Every class
directory is then advanced exactly once, byte for byte as the local advance of a copy of the
course advances it, and one job only was submitted."""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402
from client import Client  # noqa: E402

KALVO_SLURM = os.path.join(fixture.BUILD, "kalvo-slurm")


def partition(state):
    subprocess.run(["scontrol", "update", "PartitionName=kalvo", "State=" + state], check=True)


def wait_for(what, seconds=300):
    """Polls `what` until it gives something true; the states, not a fixed sleep, end the wait."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = what()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError("waited in vain for " + what.__doc__)


class SlurmCourse(unittest.TestCase):
    def setUp(self):
        self.root = fixture.scratch()
        self.logins = [f"s{i:02d}" for i in range(1, 21)]
        param = fixture.small_param(self.root, herds=2, females=20, daughters=8)
        self.course, self.pw = fixture.make_course(
            self.root, [(x, x) for x in self.logins], different_seeds=True, param=param)
        # The first year, as kalvo-server new leaves it, then the second through the advance.
        self.local = os.path.join(self.root, "local")
        shutil.copytree(self.course, self.local)

    def tearDown(self):
        partition("UP")
        shutil.rmtree(self.root, ignore_errors=True)

    def jobdirs(self):
        jobs = os.path.join(self.course, "slurm")
        return [os.path.join(jobs, d) for d in os.listdir(jobs)] if os.path.isdir(jobs) else []

    def states(self, jobdir):
        out = subprocess.run([KALVO_SLURM, "states", jobdir], check=True, stdout=subprocess.PIPE,
                             text=True).stdout
        return [line.split("\t")[1] for line in out.splitlines()]

    def test_advance_through_slurm_with_a_restart(self):
        partition("DOWN")  # the job waits: the kill comes during it, however fast the tasks
        server = fixture.Server(self.course, "--advance-with", "slurm:kalvo")
        c = Client(server.port)
        c.login("instructor", self.pw["instructor"])
        _, _, page = c.get("/instructor")
        self.assertEqual(c.post("/instructor/advance", {"csrf": Client.csrf(page)})[0], 303)

        def submitted():
            """the job's submission"""
            return [d for d in self.jobdirs() if os.path.exists(os.path.join(d, "job"))]
        jobdir = wait_for(submitted)[0]
        self.assertEqual(self.states(jobdir), ["PENDING"] * 20)
        _, _, text = c.get("/instructor/advance?text")
        self.assertTrue(text.startswith("running 0 "), text)
        server.kill()

        # The job runs to its end with no server following it.
        partition("UP")

        def ended():
            """every task's end"""
            return self.states(jobdir) == ["DONE"] * 20
        wait_for(ended)

        server = fixture.Server(self.course, "--advance-with", "slurm:kalvo")
        try:
            c = Client(server.port)
            c.login("instructor", self.pw["instructor"])

            def done():
                """the advance's end"""
                return c.get("/instructor/advance?text")[2].startswith("done")
            wait_for(done)
            text = c.get("/instructor/advance?text")[2]
            self.assertEqual(text.strip(), "done 20 of 20")
        finally:
            server.stop()
        self.assertEqual(self.jobdirs(), [jobdir], "a second job was submitted")

        # The same advance on this machine, of the copy.
        subprocess.run([fixture.SERVER, "advance", self.local], check=True, env=fixture.ENV,
                       stdout=subprocess.DEVNULL)
        for login in self.logins:
            mine = os.path.join(self.course, "classes", login)
            self.assertEqual(fixture.runs_done(mine), 2, login)
            self.assertEqual(
                fixture.same_tree(os.path.join(self.local, "classes", login), mine), [], login)

    def test_a_failing_directory_is_named_and_the_others_advance(self):
        broken = os.path.join(self.course, "classes", "s03", "CALVES.SYS")
        with open(broken, "w") as f:
            f.write("not a run\n")
        out = subprocess.run([fixture.SERVER, "advance", self.course, "--advance-with", "slurm"],
                             env=fixture.ENV, stdout=subprocess.PIPE, text=True)
        self.assertNotEqual(out.returncode, 0)
        lines = dict(line.split(": ", 1) for line in out.stdout.splitlines())
        self.assertTrue(lines["s03"].startswith("failed: "), lines["s03"])
        self.assertNotIn("/", lines["s03"])
        self.assertEqual(sorted(k for k, v in lines.items() if v == "done"),
                         [x for x in self.logins if x != "s03"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
