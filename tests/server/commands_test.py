"""The commands of kalvo-server on their own: a course made from a roster (and refused, with
the file, the line and the value, for a bad one), the passwords file, a password reset, the
advance from the command line, and seeds as kalvo-class gives them."""
import calendar
import os
import re
import shutil
import sqlite3
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402
from client import Client  # noqa: E402


def run(*args):
    return subprocess.run([fixture.SERVER, *args], env=fixture.ENV, capture_output=True,
                          text=True)


class Commands(unittest.TestCase):
    def setUp(self):
        self.root = fixture.scratch()

    def roster(self, text):
        path = os.path.join(self.root, "roster.csv")
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_the_man_page_names_every_page_of_the_route_table(self):
        # The contract of man kalvo-server, against kalvo-server routes: each page of the table
        # (but the script and style) is named there, by its method where the man page gives
        # one, and the man page names no page the table does not hold.
        with open(os.path.join(fixture.SOURCE, "man", "kalvo-server.1")) as f:
            man = f.read().replace("\\-", "-")
        section = man.split(".SH THE PAGES AND THEIR CONTRACT")[1].split("\n.SH ")[0]
        named = {(m, p) for m, p in re.findall(r"\b(GET|POST) (/[\w./-]*)", section)}
        paths = {p.split("?")[0].rstrip(".,)") for p in re.findall(r"(?:^|[\s\"(])(/[\w./?=-]*)",
                                                                   section, re.M)}
        routes = [(m, p) for m, p, _ in fixture.routes() if not p.startswith("/static/")]
        self.assertGreater(len(routes), 10)
        self.assertEqual(named - set(routes), set())
        self.assertEqual(paths - {p for _, p in routes}, set())
        for m, p in routes:
            self.assertTrue((m, p) in named or (m == "GET" and p in paths), f"{m} {p}")

    def test_bad_rosters_are_refused_naming_the_line(self):
        cases = [
            ("login,name\nann,Ann\nBen,Ben\n", "line 3: the login 'Ben'"),
            ("login,name\nann,Ann\nb/../c,X\n", "line 3: the login 'b/../c'"),
            ("login,name\nann,Ann\n,Nobody\n", "line 3: the login ''"),
            ("login,name\nann,Ann\nann,Ann again\n", "line 3: the login 'ann' is given"),
            ("login,name\ninstructor,Me\n", "line 2: the login 'instructor' is the instructor"),
            ("login,name\n" + "x" * 33 + ",Long\n", "line 2: the login 'xxxx"),
            ("name,email\nAnn,a@b\n", "line 1: the header must name a login and a name"),
            ("login,name\nann,\"A\x01nn\"\n", "line 2: the name 'A\\x01nn'"),
            ("login,name\nann',Ann\n", "line 2: the login 'ann''"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                course = os.path.join(self.root, "course")
                r = run("new", course, "--param", fixture.PARAM, "--roster", self.roster(text))
                self.assertEqual(r.returncode, 2)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(course))

    def test_a_new_course(self):
        roster = self.roster("name,login,group\nAnn Smith,ann,1\n\"Doe, Ben\",ben,2\n")
        course = os.path.join(self.root, "course")
        r = run("new", course, "--param", fixture.PARAM, "--roster", roster, "--different-seeds")
        self.assertEqual(r.returncode, 0, r.stderr)
        pw_file = os.path.join(course, "passwords.csv")
        self.assertEqual(stat.S_IMODE(os.stat(pw_file).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(course, "course.db")).st_mode), 0o600)
        pw = fixture.passwords(course)
        self.assertEqual(sorted(pw), ["ann", "ben", "instructor"])
        self.assertTrue(all(len(p) >= 12 for p in pw.values()))
        self.assertEqual(len(set(pw.values())), 3)
        self.assertEqual([a[:2] for a in fixture.accounts(course)],
                         [("ann", "Ann Smith"), ("ben", "Doe, Ben"),
                          ("instructor", "Instructor")])
        for login, seed in (("ann", "12345"), ("ben", "13345")):
            d = os.path.join(course, "classes", login)
            self.assertEqual(fixture.runs_done(d), 1)
            with open(os.path.join(d, "PARAM.TXT"), "rb") as f:
                self.assertEqual(float(f.read().split(b"\n")[3].split()[0]), float(seed))
        # No password is stored or logged as itself.
        with open(os.path.join(course, "course.db"), "rb") as f:
            db = f.read()
        for p in pw.values():
            self.assertNotIn(p.encode(), db)
        # The course is made once.
        r = run("new", course, "--param", fixture.PARAM, "--roster", roster)
        self.assertEqual(r.returncode, 2)
        self.assertIn("exists", r.stderr)

        # passwd: the old password no longer works, the new one does.
        r = run("passwd", course, "ann")
        self.assertEqual(r.returncode, 0, r.stderr)
        new = r.stdout.strip()
        self.assertGreaterEqual(len(new), 12)
        with fixture.Server(course) as server:
            self.assertEqual(Client(server.port).login("ann", pw["ann"])[0], 401)
            self.assertEqual(Client(server.port).login("ann", new)[0], 303)
        self.assertEqual(run("passwd", course, "nobody").returncode, 2)

        # advance from the command line: every directory one year on, the course's default
        # for the herds without decisions.
        r = run("advance", course)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(sorted(r.stdout.split("\n")[:2]), ["ann: done", "ben: done"])
        for login in ("ann", "ben"):
            self.assertEqual(fixture.runs_done(os.path.join(course, "classes", login)), 2)
        with sqlite3.connect(os.path.join(course, "course.db")) as db:
            actions = [r[0] for r in db.execute("SELECT action FROM audit ORDER BY id")]
        self.assertEqual(actions[0], "new course")
        self.assertIn("password reset", actions)
        self.assertEqual(actions[-2:], ["advance", "advance finished"])

    def test_the_terms_options_and_the_deadline_on_the_command_line(self):
        roster = self.roster("login,name\nann,Ann\n")
        refused = [(["--default", "worst"], "--default: expected advice, best or kalvo"),
                   (["--time-zone", "Mars/Olympus"], "'Mars/Olympus' is not a time zone"),
                   (["--time-zone", "../../etc/passwd"], "is not a time zone"),
                   (["--time-zone", "Europe/../UTC"], "is not a time zone"),
                   (["--time-zone", "/UTC"], "is not a time zone")]
        for n, (extra, message) in enumerate(refused):
            with self.subTest(extra=extra):
                course = os.path.join(self.root, f"refused{n}")
                r = run("new", course, "--param", fixture.PARAM, "--roster", roster, *extra)
                self.assertEqual(r.returncode, 2)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(course))
        course = os.path.join(self.root, "course")
        r = run("new", course, "--param", fixture.PARAM, "--roster", roster, "--default", "best",
                "--time-zone", "Europe/Helsinki")
        self.assertEqual(r.returncode, 0, r.stderr)
        db = os.path.join(course, "course.db")
        with sqlite3.connect(db) as c:
            settings = dict(c.execute("SELECT name, value FROM settings"))
        self.assertEqual((settings["default decision"], settings["time zone"]),
                         ("best", "Europe/Helsinki"))
        # The deadline in the course's zone: summer time in June (UTC+3).
        r = run("deadline", course, "2031-06-01T12:00", "--every", "7")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("the matings of year 2 are due at 2031-06-01 12:00 EEST", r.stdout)
        with sqlite3.connect(db) as c:
            self.assertEqual(c.execute("SELECT run, at, open FROM deadlines").fetchall(),
                             [(2, calendar.timegm((2031, 6, 1, 9, 0, 0)), 1)])
        for when, message in (("2031-06-01 12:00", "is not a date and time"),
                              ("2031-02-30T12:00", "is not a date and time"),
                              ("2031-03-30T03:30", "is not a date and time"),  # skipped hour
                              ("2001-01-01T00:00", "has passed")):
            r = run("deadline", course, when)
            self.assertEqual(r.returncode, 2, when)
            self.assertIn(message, r.stderr)
        self.assertIn("expected 0 to 365 days",
                      run("deadline", course, "2031-06-02T12:00", "--every", "x").stderr)

    def test_a_moved_deadline_and_an_early_advance(self):
        # On the tests' clock: the deadline moved on the term's page, then the year advanced
        # early; the deadline is spent (no second advance at its time) and the next one is a
        # week after it, at the same local time.
        course, pw = fixture.make_course(self.root, [("ann", "Ann")],
                                         extra=["--time-zone", "Europe/Helsinki"])
        t0 = calendar.timegm((2031, 1, 5, 10, 0, 0))
        clock = fixture.Clock(self.root, t0)
        with fixture.Server(course, clock=clock) as server:
            c = Client(server.port)
            c.login("instructor", pw["instructor"])
            _, _, page = c.get("/instructor/term")
            fields = {"csrf": Client.csrf(page), "run": "2", "every": "7"}
            for when, status in (("2031-01-04T18:00", 400), ("x", 400), ("2031-01-08T18:00", 303),
                                 ("2031-01-09T18:30", 303)):
                self.assertEqual(c.post("/instructor/deadline", dict(fields, deadline=when))[0],
                                 status, when)
            self.assertEqual(c.post("/instructor/deadline",
                                    dict(fields, run="3", deadline="2031-01-10T18:00"))[0], 409)
            _, _, page = c.get("/instructor/term")
            self.assertIn("2031-01-09 18:30 EET", page)
            self.assertEqual(c.post("/instructor/advance", {"csrf": Client.csrf(page)})[0], 303)
            deadline = time.time() + 60
            while not c.get("/instructor/advance?text")[2].startswith("done"):
                self.assertLess(time.time(), deadline)
                time.sleep(0.1)
            clock.set(calendar.timegm((2031, 1, 9, 16, 31, 0)))  # past the moved deadline
            time.sleep(1.5)
        ann = os.path.join(course, "classes", "ann")
        self.assertEqual(fixture.runs_done(ann), 2)
        with sqlite3.connect(os.path.join(course, "course.db")) as db:
            self.assertEqual(db.execute("SELECT run, at, open FROM deadlines ORDER BY run")
                             .fetchall(),
                             [(2, calendar.timegm((2031, 1, 9, 16, 30, 0)), 0),
                              (3, calendar.timegm((2031, 1, 16, 16, 30, 0)), 1)])

    def test_teams_share_a_class_directory(self):
        roster = self.roster("login,name,team\nann,Ann,red\nben,Ben,red\ncy,Cy,\n")
        course = os.path.join(self.root, "course")
        r = run("new", course, "--param", fixture.PARAM, "--roster", roster)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(course, "classes"))), ["cy", "red"])
        for text, message in (("login,name,team\nann,Ann,cy\ncy,Cy,\n",
                               "line 2: the team 'cy' is the login of a student"),
                              ("login,name,team\nann,Ann,Red\n", "line 2: the team 'Red'"),
                              ("login,name,team\nann,Ann,instructor\n", "line 2: the team")):
            with self.subTest(text=text):
                other = os.path.join(self.root, "other")
                r = run("new", other, "--param", fixture.PARAM, "--roster", self.roster(text))
                self.assertEqual(r.returncode, 2)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(other))
        pw = fixture.passwords(course)
        with fixture.Server(course) as server:
            ann, ben = Client(server.port), Client(server.port)
            ann.login("ann", pw["ann"])
            ben.login("ben", pw["ben"])
            _, _, page = ann.get("/matings")
            dams = re.findall(r'name="sire-(\d+)"', page)
            fields = {"csrf": Client.csrf(page), "promote": ""}
            fields.update({f"sire-{d}": "900002" for d in dams})
            self.assertEqual(ann.post("/matings", fields)[0], 303)
            # ben sees ann's save, and who made it.
            _, _, page = ben.get("/matings")
            self.assertIn("saved by ann at", page)
            self.assertEqual(set(re.findall(r'<option value="(\d+)" selected>', page)),
                             {"900002"})
            # A student added to the team shares its directory.
            t = Client(server.port)
            t.login("instructor", pw["instructor"])
            _, _, page = t.get("/instructor/students")
            status, _, body = t.post("/instructor/student", {
                "csrf": Client.csrf(page), "login": "dee", "name": "Dee", "team": "red",
                "confirm": "yes"})
            self.assertEqual(status, 200, body)
            self.assertIn("<dt>Team</dt><dd>red</dd>", body)
        self.assertEqual(sorted(os.listdir(os.path.join(course, "classes"))), ["cy", "red"])

    def test_the_login_slips_are_written_once_and_the_overview_says_to_remove_them(self):
        course, pw = fixture.make_course(self.root, [("ann", "Ann Åberg")])
        slips = os.path.join(course, "login-slips.html")
        self.assertEqual(stat.S_IMODE(os.stat(slips).st_mode), 0o600)
        with open(slips, encoding="utf-8") as f:
            text = f.read()
        for login, password in pw.items():
            self.assertIn(f'<dd class="login">{login}</dd>', text)
            self.assertIn(f"<code>{password}</code>", text)
        self.assertIn("Ann Åberg", text)
        with fixture.Server(course) as server:
            c = Client(server.port)
            c.login("instructor", pw["instructor"])
            self.assertIn('id="secrets"', c.get("/instructor")[2])
            os.remove(slips)
            os.remove(os.path.join(course, "passwords.csv"))
            self.assertNotIn('id="secrets"', c.get("/instructor")[2])

    def test_the_pages_show_the_class_directorys_figures(self):
        course, pw = fixture.make_course(self.root, [("ann", "Ann")])
        d = os.path.join(course, "classes", "ann")
        with open(os.path.join(d, "h001yr01.txt")) as f:
            report = f.read().split("\n")
        # Cow 1's row in the productive and in the genetic summary, split at blanks.
        def row(title):
            start = next(i for i, line in enumerate(report) if line.strip() == title)
            return next(line.split() for line in report[start:] if line.split()[:1] == ["1"])
        productive, genetic = row("PRODUCTIVE AND REPRODUCTIVE SUMMARY (COWS)"), \
            row("GENETIC SUMMARY (COWS)")
        age, parity, last_milk = productive[2], productive[3], productive[7]
        pta_milk, rel, fat, protein, sc = genetic[15:20]
        with fixture.Server(course) as server:
            c = Client(server.port)
            self.assertEqual(c.login("ann", pw["ann"])[0], 303)
            _, _, page = c.get("/matings")
            cells = re.search(r"<tr><td>1</td><td>cow</td>(.*?)<td><select", page).group(1)
            self.assertEqual(re.findall(r"<td>(.*?)</td>", cells),
                             [age, parity, last_milk, pta_milk, fat, protein, sc, rel])
            status, headers, body = c.get("/files/herd-report")
            self.assertEqual(status, 200)
            with open(os.path.join(d, "h001yr01.txt"), newline="") as f:
                self.assertEqual(body, f.read())
            self.assertIn('filename="h001yr01.txt"', headers["content-disposition"])

    def test_a_plan_uploaded_and_downloaded(self):
        course, pw = fixture.make_course(self.root, [("ann", "Ann")])
        d = os.path.join(course, "classes", "ann")
        before = os.path.join(self.root, "before")
        shutil.copytree(d, before)
        with fixture.Server(course) as server:
            c = Client(server.port)
            c.login("ann", pw["ann"])
            _, _, page = c.get("/matings")
            token = Client.csrf(page)
            dams = re.findall(r'name="sire-(\d+)"', page)
            plan = "cow,sire\r\n" + "".join(
                f"{dam},{'' if n % 4 == 0 else 900001 + n % 5}\r\n" for n, dam in enumerate(dams))
            # A bad line is named and nothing is written.
            bad = plan.replace(f"{dams[2]},", f"{dams[2]},9x", 1)
            status, _, body = c.post_multipart("/matings/plan", {"csrf": token},
                                               {"plan": ("PLAN.CSV", bad)})
            self.assertEqual(status, 400)
            self.assertIn("PLAN.CSV, line 4", body)
            self.assertEqual(fixture.same_tree(before, d), [])
            status, _, _ = c.post_multipart("/matings/plan", {"csrf": token, "promote": ""},
                                            {"plan": ("PLAN.CSV", plan)})
            self.assertEqual(status, 303)
            # The download gives the plan back.
            status, _, downloaded = c.get("/matings/plan.csv")
            self.assertEqual((status, downloaded), (200, plan))
        # The files are those of matings --plan with the same file.
        with open(os.path.join(self.root, "PLAN.CSV"), "w", newline="") as f:
            f.write(plan)
        subprocess.run([fixture.MATINGS, "--plan", os.path.join(self.root, "PLAN.CSV")],
                       cwd=before, check=True, env=fixture.ENV, capture_output=True)
        self.assertEqual(fixture.same_tree(before, d), [])

    def test_the_instructor_resets_a_password_and_adds_a_student(self):
        course, pw = fixture.make_course(self.root, [("ann", "Ann")])
        self.assertEqual(run("advance", course).returncode, 0)  # the class is in year 2
        with fixture.Server(course) as server:
            c = Client(server.port)
            c.login("instructor", pw["instructor"])
            _, _, page = c.get("/instructor")
            token = Client.csrf(page)
            slip = r'<dd class="password"><code>([a-zA-Z0-9]{16})</code>'
            # The student is chosen from the list, and the reset asks first: nothing changes
            # until it is confirmed.
            _, _, students = c.get("/instructor/students")
            self.assertIn('<option value="ann">Ann (ann)</option>', students)
            status, _, body = c.post("/instructor/password", {"csrf": token, "login": "ann"})
            self.assertEqual(status, 200)
            self.assertIn('id="confirm"', body)
            self.assertIsNone(re.search(slip, body))
            self.assertEqual(Client(server.port).login("ann", pw["ann"])[0], 303)
            status, _, body = c.post("/instructor/password",
                                     {"csrf": token, "login": "ann", "confirm": "yes"})
            self.assertEqual(status, 200)
            new = re.search(slip, body).group(1)
            self.assertEqual(Client(server.port).login("ann", pw["ann"])[0], 401)
            self.assertEqual(Client(server.port).login("ann", new)[0], 303)
            status, _, body = c.post("/instructor/student",
                                     {"csrf": token, "login": "cy", "name": "Cy <b>"})
            self.assertEqual((status, 'id="confirm"' in body), (200, True))
            self.assertFalse(os.path.exists(os.path.join(course, "classes", "cy")))
            status, _, body = c.post("/instructor/student", {"csrf": token, "login": "cy",
                                                             "name": "Cy <b>", "confirm": "yes"})
            self.assertEqual(status, 200)
            self.assertNotIn("<b>", body)
            password = re.search(slip, body).group(1)
            # The new student's herd is brought to the class's year.
            self.assertEqual(fixture.runs_done(os.path.join(course, "classes", "cy")), 2)
            student = Client(server.port)
            self.assertEqual(student.login("cy", password)[0], 303)
            self.assertIn("after year 2", student.get("/")[2])
            for confirm in ("", "yes"):
                status, _, _ = c.post("/instructor/student", {"csrf": token, "login": "../x",
                                                              "name": "X", "confirm": confirm})
                self.assertEqual(status, 400)
            self.assertFalse(os.path.exists(os.path.join(course, "x")))
            # The class dashboard leads back to the instructor's pages.
            status, _, body = c.get("/instructor/dashboard")
            self.assertEqual(status, 200)
            nav = re.search(r"<nav>(.*?)</nav>", body).group(1)
            self.assertEqual(re.findall(r'href="([^"]*)"', nav),
                             ["/instructor", "/instructor/term", "/instructor/advance",
                              "/instructor/students", "/instructor/audit",
                              "/instructor/export.csv"])

    def test_the_other_herds_setting_on_the_command_line(self):
        roster = self.roster("login,name\nann,Ann\n")
        cases = [(["--other-herds"], 0, "random"), (["--other-herds", "best"], 0, "best"),
                 (["--other-herds=cycle"], 0, "cycle"), ([], 0, None),
                 (["--other-herds=worst"], 2, "expected random, best or cycle, found 'worst'"),
                 (["--other-herds", "worst"], 2, "new takes COURSE")]
        for n, (extra, status, what) in enumerate(cases):
            with self.subTest(extra=extra):
                course = os.path.join(self.root, f"course{n}")
                r = run("new", course, "--param", fixture.PARAM, "--roster", roster, *extra)
                self.assertEqual(r.returncode, status, r.stderr)
                if status != 0:
                    self.assertIn(what, r.stderr)
                    self.assertFalse(os.path.exists(course))
                    continue
                with sqlite3.connect(os.path.join(course, "course.db")) as db:
                    stored = db.execute("SELECT value FROM settings WHERE name = 'other herds'")
                    self.assertEqual([v for v, in stored], [what] if what else [])

    def test_other_herds_are_mated_before_the_year_and_herd_one_is_the_students(self):
        # kalvo-server beside a kalvo that keeps a copy of the MATINGS.TXT it is given.
        bin_dir = os.path.join(self.root, "bin")
        kept = os.path.join(self.root, "kept")
        os.makedirs(kept)
        os.makedirs(bin_dir)
        server = os.path.join(bin_dir, "kalvo-server")
        shutil.copy(fixture.SERVER, server)
        with open(os.path.join(bin_dir, "kalvo"), "w") as f:
            f.write(f'#!/bin/sh\ncp MATINGS.TXT "{kept}/$(basename "$PWD")-$KEPT_AS"\n'
                    f'exec "{fixture.KALVO}" "$@"\n')
        os.chmod(os.path.join(bin_dir, "kalvo"), 0o755)
        results = {}
        for option in ("with", "without"):
            root = os.path.join(self.root, option)
            os.makedirs(root)
            # ben submits nothing and gets kalvo's automatic matings, the course's default
            # of old.
            course, pw = fixture.make_course(
                root, [("ann", "Ann"), ("ben", "Ben")],
                extra=["--default", "kalvo"] + (["--other-herds"] if option == "with" else []))
            ann = os.path.join(course, "classes", "ann")
            with fixture.Server(course) as s:
                c = Client(s.port)
                c.login("instructor", pw["instructor"])
                overview = re.search(r'<p id="other-herds">(.*?)</p>', c.get("/instructor")[2])
                c = Client(s.port)
                c.login("ann", pw["ann"])
                _, _, page = c.get("/matings")
                dams = re.findall(r'name="sire-(\d+)"', page)
                plan = "cow,sire\r\n" + "".join(f"{dam},{900001 + n % 5}\r\n"
                                                 for n, dam in enumerate(dams))
                status, _, _ = c.post_multipart("/matings/plan", {"csrf": Client.csrf(page)},
                                                {"plan": ("PLAN.CSV", plan)})
                self.assertEqual(status, 303)
            with open(os.path.join(ann, "MATINGS.TXT"), "rb") as f:
                student = f.read()
            dams_of = {}  # (login, herd) -> the IDs of DAMS.SYS (cows, heifers) before the year
            for login in ("ann", "ben"):
                with open(os.path.join(course, "classes", login, "DAMS.SYS")) as f:
                    for line in f:
                        dams_of.setdefault((login, int(line[:15])), set()).add(int(line[30:45]))
            r = subprocess.run([server, "advance", course], capture_output=True, text=True,
                               env=dict(fixture.ENV, KEPT_AS=option))
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            given = {}
            for login in ("ann", "ben"):
                with open(os.path.join(kept, f"{login}-{option}"), "rb") as f:
                    given[login] = f.read()
            with open(os.path.join(ann, "EVOL.SYS")) as f:
                year2 = f.read().split("\n")[10:20]  # year 2, herds 1 to 10
            cows = [int(float(line.split()[1])) for line in year2]
            results[option] = (overview.group(1), student, dams_of, given, cows)

        text, student, _, without, cows_without = results["without"]
        self.assertEqual(text, "Other herds: left to kalvo")
        # Nothing changes without the setting: ann's file as she sent it, ben's plan of none.
        # kalvo mates the other herds' cows, their heifers leave, and they stay at 50 cows;
        # ann's herd 1, whose heifers she mated, grows.
        self.assertEqual(without["ann"], student)
        self.assertEqual([line.split() for line in without["ben"].split(b"\r\n")],
                         [b"Herd Bull No. Cow No.".split(), [b"0", b"0", b"0"], []])
        self.assertEqual(cows_without[1:], [50] * 9)
        self.assertGreater(cows_without[0], 50)

        text, student, dams_of, given, cows = results["with"]
        self.assertEqual(text, "Other herds: mated by random before each year, cows and heifers")
        for login, own in (("ann", student), ("ben", without["ben"])):
            with self.subTest(login=login):
                # The student's lines first, byte for byte, the end line last; between them
                # every dam of herds 2 to 10 (cows and heifers), once, in herd order, to a sire.
                cut = own.rindex(b"\r\n", 0, len(own) - 2) + 2
                got = given[login]
                self.assertTrue(got.startswith(own[:cut]))
                self.assertTrue(got.endswith(own[cut:]))
                added = [[int(x) for x in line.split()]
                         for line in got[cut:len(got) - len(own) + cut].split(b"\r\n")[:-1]]
                herds = [h for h, _, _ in added]
                self.assertEqual(herds, sorted(herds))
                self.assertTrue(all(bull > 0 for _, bull, _ in added))
                for herd in range(2, 11):
                    mated = [cow for h, _, cow in added if h == herd]
                    self.assertEqual(len(mated), len(set(mated)))
                    self.assertEqual(set(mated), dams_of[(login, herd)], herd)
                self.assertEqual(set(herds), set(range(2, 11)))
        # Herds 2 to 10 keep their heifers, so they have more cows than without the setting.
        for herd in range(2, 11):
            self.assertGreater(cows[herd - 1], cows_without[herd - 1], herd)

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
