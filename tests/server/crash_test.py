"""kill -9 of the server during submissions, during an advance and during the advance that a
deadline began (on the test build's clock), then a restart: no acknowledged submission is lost,
every class directory is whole, and the advance is finished with each directory advanced exactly
once, as kalvo alone advances it; the deadline begins no second advance."""
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402
from client import Client  # noqa: E402
from load_test import read_matings  # noqa: E402


def whole(class_dir):
    """kalvo --check: every file the next run reads is there and in order."""
    return subprocess.run([fixture.KALVO, "--check"], cwd=class_dir, env=fixture.ENV,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


class Crash(unittest.TestCase):
    def setUp(self):
        self.root = fixture.scratch()
        self.logins = [f"s{i}" for i in range(1, 9)]
        self.course, self.pw = fixture.make_course(self.root, [(x, x) for x in self.logins])

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_kill_during_submissions(self):
        server = fixture.Server(self.course)
        acknowledged, in_flight = {}, {}
        sires = ["900001", "900002", "900003", "900004", "900005", "900006"]
        stop = threading.Event()

        def student(login):
            c = Client(server.port)
            c.login(login, self.pw[login])
            _, _, page = c.get("/matings")
            dams = re.findall(r'name="sire-(\d+)"', page)
            token = Client.csrf(page)
            k = 0
            while not stop.is_set():
                fields = {"csrf": token}
                for n, dam in enumerate(dams):
                    fields[f"sire-{dam}"] = sires[(k + n) % len(sires)]
                expected = {int(d): int(sires[(k + n) % len(sires)]) for n, d in enumerate(dams)}
                in_flight[login] = expected
                try:
                    status, _, _ = c.post("/matings", fields)
                except OSError:
                    return
                if status == 303:
                    acknowledged[login] = expected
                k += 1

        threads = [threading.Thread(target=student, args=(x,)) for x in self.logins]
        for t in threads:
            t.start()
        time.sleep(random.uniform(1.0, 2.0))
        server.kill()
        stop.set()
        for t in threads:
            t.join()
        self.assertTrue(acknowledged, "no submission was acknowledged before the kill")
        server = fixture.Server(self.course)  # finishes or discards the cut commits
        try:
            for login in self.logins:
                d = os.path.join(self.course, "classes", login)
                self.assertFalse(os.path.exists(os.path.join(d, ".kalvo-journal")), login)
                self.assertEqual([f for f in os.listdir(d) if f.endswith(".partial")], [], login)
                if login in acknowledged:
                    got = read_matings(os.path.join(d, "MATINGS.TXT"))
                    # The last acknowledged submission, or the one sent after it, cut by the
                    # kill after its commit point.
                    self.assertIn(got, (acknowledged[login], in_flight[login]), login)
                self.assertEqual(whole(d).returncode, 0, login)
        finally:
            server.stop()

    def test_kill_during_an_advance(self):
        server = fixture.Server(self.course)
        # Half the students submit; the others get kalvo's automatic matings.
        for login in self.logins[::2]:
            c = Client(server.port)
            c.login(login, self.pw[login])
            _, _, page = c.get("/matings")
            fields = {"csrf": Client.csrf(page)}
            for dam in re.findall(r'name="sire-(\d+)"', page):
                fields[f"sire-{dam}"] = "900007"
            self.assertEqual(c.post("/matings", fields)[0], 303)
        reference = os.path.join(self.root, "reference")
        shutil.copytree(os.path.join(self.course, "classes"), reference)

        c = Client(server.port)
        c.login("instructor", self.pw["instructor"])
        _, _, page = c.get("/instructor")
        self.assertEqual(c.post("/instructor/advance", {"csrf": Client.csrf(page)})[0], 303)
        deadline = time.time() + 60
        while time.time() < deadline:
            _, _, text = c.get("/instructor/advance?text")
            if not text.startswith("running 0 ") and text.startswith("running"):
                break
            time.sleep(0.02)
        server.kill()
        advanced = [x for x in self.logins
                    if fixture.runs_done(os.path.join(self.course, "classes", x)) == 2]
        self.assertLess(len(advanced), len(self.logins), "the kill came after the advance")

        server = fixture.Server(self.course)  # takes the advance up again
        try:
            c = Client(server.port)
            c.login("instructor", self.pw["instructor"])
            deadline = time.time() + 120
            while time.time() < deadline:
                _, _, text = c.get("/instructor/advance?text")
                if text.startswith("done"):
                    break
                time.sleep(0.1)
            self.assertEqual(text.strip(), f"done {len(self.logins)} of {len(self.logins)}")
        finally:
            server.stop()
        # The reference: each directory advanced by kalvo alone, once; no decisions is the
        # course's default, the plan kalvo-advice writes.
        for login in self.logins:
            d = os.path.join(reference, login)
            if not os.path.exists(os.path.join(d, "MATINGS.TXT")):
                fixture.default_year(d, self.root)
            else:
                subprocess.run([fixture.KALVO], cwd=d, check=True, env=fixture.ENV,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.assertEqual(
                fixture.same_tree(d, os.path.join(self.course, "classes", login)), [], login)

    def test_kill_during_the_deadlines_advance(self):
        # The test build of the server, on the tests' clock: the deadline passes, its advance
        # begins by itself, and the server is killed in the middle of it.
        t0 = 1_900_000_000
        clock = fixture.Clock(self.root, t0)
        server = fixture.Server(self.course, clock=clock)
        self.addCleanup(server.stop)
        acknowledged = {}
        for n, login in enumerate(self.logins[::2]):
            c = Client(server.port)
            c.login(login, self.pw[login])
            _, _, page = c.get("/matings")
            dams = re.findall(r'name="sire-(\d+)"', page)
            fields = {"csrf": Client.csrf(page)}
            fields.update({f"sire-{dam}": str(900001 + n) for dam in dams})
            self.assertEqual(c.post("/matings", fields)[0], 303)
            acknowledged[login] = {int(dam): 900001 + n for dam in dams}
        c = Client(server.port)
        c.login("instructor", self.pw["instructor"])
        _, _, page = c.get("/instructor/term")
        self.assertEqual(c.post("/instructor/deadline", {
            "csrf": Client.csrf(page), "run": "2", "deadline": "2030-03-20T09:00",
            "every": "0"})[0], 303)
        with sqlite3.connect(os.path.join(self.course, "course.db")) as db:
            at = db.execute("SELECT at FROM deadlines WHERE run = 2").fetchone()[0]
        # A session ends after two idle hours of the clock: log in again just before.
        clock.set(at - 60)
        c = Client(server.port)
        c.login("instructor", self.pw["instructor"])
        clock.set(at + 1)
        deadline = time.time() + 60
        while time.time() < deadline:
            _, _, text = c.get("/instructor/advance?text")
            if text.startswith("running") and not text.startswith("running 0 "):
                break
            time.sleep(0.02)
        server.kill()
        advanced = [x for x in self.logins
                    if fixture.runs_done(os.path.join(self.course, "classes", x)) == 2]
        self.assertLess(len(advanced), len(self.logins), "the kill came after the advance")

        server = fixture.Server(self.course, clock=clock)  # takes the advance up again
        try:
            c = Client(server.port)
            c.login("instructor", self.pw["instructor"])
            deadline = time.time() + 120
            while time.time() < deadline:
                _, _, text = c.get("/instructor/advance?text")
                if text.startswith("done"):
                    break
                time.sleep(0.1)
            self.assertEqual(text.strip(), f"done {len(self.logins)} of {len(self.logins)}")
            time.sleep(1.5)  # the deadline's watch looks twice a second: no second advance
        finally:
            server.stop()
        # Each directory advanced exactly once, the deadline spent once, and every
        # acknowledged submission is the year's decisions as they reached kalvo.
        with sqlite3.connect(os.path.join(self.course, "course.db")) as db:
            self.assertEqual(db.execute("SELECT open FROM deadlines WHERE run = 2").fetchone(),
                             (0,))
            self.assertEqual(db.execute(
                "SELECT COUNT(*) FROM audit WHERE detail LIKE 'started at the deadline%'"
            ).fetchone(), (1,))
            kept = dict(db.execute("SELECT directory, content FROM year_files WHERE run = 2 "
                                   "AND file = 'matings'").fetchall())
            own = dict(db.execute("SELECT directory, own FROM years WHERE run = 2").fetchall())
        for login in self.logins:
            d = os.path.join(self.course, "classes", login)
            self.assertEqual(fixture.runs_done(d), 2, login)
            self.assertFalse(os.path.exists(os.path.join(d, ".kalvo-journal")), login)
            self.assertEqual(own[login], 1 if login in acknowledged else 0, login)
            if login in acknowledged:
                path = os.path.join(self.root, "kept-" + login)
                with open(path, "w") as f:
                    f.write(kept[login])
                self.assertEqual(read_matings(path), acknowledged[login], login)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
