"""A term of the course in a real browser (headless Chromium through chromium-driver), on
deadlines alone: 40 students of small classes (two herds of 20 females, so that a year is a
fraction of a second), one of them on her own plan, the others on the course's default, and a
team of two whose second save is refused because the first came after the page was loaded.
The server is the test build, test_kalvo_server, whose clock is the file the tests set
(KALVO_TEST_CLOCK); the program built for courses has no such clock.

The first deadline passes while the server is down: it starts and advances once. The next two
pass while it runs, and the advance page follows them by its script. Then, after year 4: the
years kept of year 1 and 2 on both sides' pages and their downloads against the files of the
directories as they were; the course's spreadsheet field by field against EVOL.SYS and the
saves, its ranks computed here (equal gains share one) and its accents."""
import calendar
import csv
import io
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402
from browser_test import browser  # noqa: E402
from client import Client  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402


def helsinki(y, mo, d, h, mi):
    """A local time of Europe/Helsinki in January (EET, UTC+2) as seconds since the epoch."""
    return calendar.timegm((y, mo, d, h - 2, mi, 0))


T0 = helsinki(2030, 1, 7, 10, 0)
DEADLINES = [helsinki(2030, 1, 9, 18, 0), helsinki(2030, 1, 16, 18, 0),
             helsinki(2030, 1, 23, 18, 0)]
# Forty students: alice plans her own matings, carol and dave are the team blue, the others
# submit nothing. Names with accents, and one that a spreadsheet would take for a formula.
STUDENTS = ([("alice", "Alice Åberg"), ("bob", "Bob"), ("carol", "Carol Ærø", "blue"),
             ("dave", "Dave", "blue"), ("elodie", "Élodie Noël"), ("fred", "=Fred")] +
            [(f"s{i:02d}", f"Student {i}") for i in range(7, 41)])
DIRECTORIES = 39  # the team shares one


def evol_lines(class_dir):
    with open(os.path.join(class_dir, "EVOL.SYS")) as f:
        return [line.rstrip("\r\n") for line in f if line.strip()]


def herd1_cells(line):
    """The 21 fixed columns of an EVOL.SYS line, as text, -0.00 as 0.00."""
    cells = [line[k * 15:(k + 1) * 15].strip() for k in range(21)]
    return ["0.00" if c == "-0.00" else c for c in cells]


def matings_of(path):
    """Herd 1's matings of a MATINGS.TXT: {cow: bull}."""
    out = {}
    with open(path) as f:
        for line in f.read().split("\n")[1:]:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "1":
                out[int(parts[2])] = int(parts[1])
    return out


class Term(unittest.TestCase):
    def setUp(self):
        self.root = fixture.scratch()
        self.clock = fixture.Clock(self.root, T0)
        param = fixture.small_param(self.root)
        self.course, self.pw = fixture.make_course(
            self.root, STUDENTS, param=param, extra=["--time-zone", "Europe/Helsinki"])
        self.classes = os.path.join(self.course, "classes")
        self.year1 = os.path.join(self.root, "year1")
        shutil.copytree(self.classes, self.year1)
        self.server = fixture.Server(self.course, clock=self.clock)
        self.profile = tempfile.mkdtemp(prefix="kalvo-chromium-")
        self.b = browser(self.profile)
        self.b.set_page_load_timeout(30)

    def tearDown(self):
        self.b.quit()
        self.server.stop()
        shutil.rmtree(self.profile, ignore_errors=True)
        shutil.rmtree(self.root, ignore_errors=True)

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server.port}"

    def client(self, login):
        c = Client(self.server.port)
        self.assertEqual(c.login(login, self.pw[login])[0], 303, login)
        return c

    def log_in(self, login):
        b = self.b
        b.delete_all_cookies()
        b.get(self.url + "/login")
        b.find_element(By.ID, "login").send_keys(login)
        b.find_element(By.ID, "password").send_keys(self.pw[login])
        b.find_element(By.ID, "log-in").click()
        WebDriverWait(b, 10).until(lambda b: b.find_elements(By.ID, "term"))

    def text(self, element_id):
        return self.b.find_element(By.ID, element_id).text

    def wait_for_year(self, year, timeout=60):
        """Every class directory at `year` and the advance done."""
        c = self.client("instructor")
        deadline = time.time() + timeout
        while time.time() < deadline:
            years = {fixture.runs_done(os.path.join(self.classes, d))
                     for d in os.listdir(self.classes)}
            if years == {year} and c.get("/instructor/advance?text")[2].startswith("done"):
                return
            time.sleep(0.2)
        self.fail(f"the course did not reach year {year}: {years}")

    def test_a_term_on_deadlines_alone(self):
        self.calendar()
        saved = self.saves()
        self.first_deadline_while_down(saved)
        self.later_deadlines_followed_by_the_advance_page()
        self.years_kept()
        self.course_spreadsheet()
        self.log_out_everywhere()

    def calendar(self):
        """The instructor sets the first deadline (then every 7 days), posts an announcement and
        lets the students see the ranking; the students see the deadline, the time left and the
        announcement on every page."""
        b = self.b
        self.log_in("instructor")
        b.get(self.url + "/instructor/term")
        b.execute_script("document.getElementById('deadline-input').value = '2030-01-09T18:00'")
        every = b.find_element(By.ID, "every")
        every.clear()
        every.send_keys("7")
        b.find_element(By.ID, "set-deadline").click()
        WebDriverWait(b, 10).until(lambda b: b.find_elements(By.ID, "notice"))
        self.assertIn("2030-01-09 18:00 EET", self.text("current-deadline"))
        b.find_element(By.ID, "announcement").send_keys("Öljyä ja vettä: tarkista paritukset!")
        b.find_element(By.ID, "post-announcement").click()
        WebDriverWait(b, 10).until(lambda b: b.find_elements(By.ID, "notice"))
        b.find_element(By.ID, "ranking-open").click()
        b.find_element(By.ID, "save-settings").click()
        WebDriverWait(b, 10).until(lambda b: b.find_elements(By.ID, "notice"))
        # The overview says what the advance will apply to each student.
        b.get(self.url + "/instructor")
        rows = {r.find_element(By.TAG_NAME, "td").text: r.find_element(
            By.CSS_SELECTOR, "td.will-apply").text
            for r in b.find_elements(By.CSS_SELECTOR, "#overview tbody tr")}
        self.assertEqual(len(rows), 40)
        self.assertEqual(rows["bob"], "default: the mating advice's optimal plan")

        self.log_in("bob")
        for page in ("/", "/years", "/matings"):
            b.get(self.url + page)
            self.assertEqual(self.text("deadline"), "Deadline for the matings of year 2: "
                             "2030-01-09 18:00 EET (2 days 8 hours left)", page)
            self.assertIn("Öljyä ja vettä: tarkista paritukset!", self.text("announcements"))
        self.assertIn("the course's default applies at the deadline", self.text("saved-by"))

    def saves(self):
        """alice saves her own plan; carol's save from a page older than dave's is refused
        with both versions shown, and her second save goes through. Returns what each
        directory holds then: {directory: ({dam: sire}, login, time)}."""
        b = self.b
        self.clock.set(T0 + 3600)
        self.log_in("alice")
        b.get(self.url + "/matings")
        selects = b.find_elements(By.CSS_SELECTOR, "select.sire")
        offered = [o.get_attribute("value") for o in Select(selects[0]).options]
        promoted = str(900001 + 1000 * 1)  # run 2's promoted bull: not without a promotion
        for i in range(2):
            s = Select(selects[i])
            current = s.first_selected_option.get_attribute("value")
            s.select_by_value([v for v in offered if v not in ("", current, promoted)][-1])
        alice = {int(s.get_attribute("name")[5:]): int(s.get_attribute("value"))
                 for s in b.find_elements(By.CSS_SELECTOR, "select.sire")}
        b.find_element(By.ID, "submit").click()
        WebDriverWait(b, 10).until(lambda b: b.find_elements(By.ID, "notice"))
        self.assertIn("saved by alice at 2030-01-07 11:00 EET", self.text("saved-by"))

        # carol loads the page; dave saves from his own; carol's save is refused.
        self.clock.set(T0 + 2 * 3600)
        self.log_in("carol")
        b.get(self.url + "/matings")
        dave = self.client("dave")
        _, _, page = dave.get("/matings")
        dams = re.findall(r'name="sire-(\d+)"', page)
        version = re.search(r'name="version" value="([^"]*)"', page).group(1)
        fields = {"csrf": Client.csrf(page), "version": version}
        fields.update({f"sire-{d}": offered[1] for d in dams})
        self.assertEqual(dave.post("/matings", fields)[0], 303)
        self.clock.set(T0 + 3 * 3600)
        Select(b.find_elements(By.CSS_SELECTOR, "select.sire")[0]).select_by_value(offered[2])
        b.find_element(By.ID, "submit").click()
        WebDriverWait(b, 10).until(lambda b: b.find_elements(By.ID, "conflict"))
        self.assertIn("dave saved the matings at 2030-01-07 12:00 EET", self.text("conflict"))
        versions = [[c.text for c in r.find_elements(By.XPATH, "./*")]
                    for r in b.find_elements(By.CSS_SELECTOR, "#versions tbody tr")]
        self.assertIn([dams[0], offered[2], offered[1]], versions)
        blue = os.path.join(self.classes, "blue")
        self.assertEqual(set(matings_of(os.path.join(blue, "MATINGS.TXT")).values()),
                         {int(offered[1])})  # dave's, untouched
        # The page now shows dave's version: carol changes one dam and saves.
        Select(b.find_elements(By.CSS_SELECTOR, "select.sire")[0]).select_by_value(offered[3])
        b.find_element(By.ID, "submit").click()
        WebDriverWait(b, 10).until(lambda b: b.find_elements(By.ID, "notice"))
        carol = matings_of(os.path.join(blue, "MATINGS.TXT"))
        self.assertEqual(carol[int(dams[0])], int(offered[3]))
        with sqlite3.connect(os.path.join(self.course, "course.db")) as db:
            logins = [x for x, in db.execute("SELECT login FROM saves WHERE directory = 'blue' "
                                             "ORDER BY id")]
        self.assertEqual(logins, ["dave", "carol"])
        return {"alice": (alice, "alice", "2030-01-07 11:00 EET"),
                "blue": (carol, "carol", "2030-01-07 13:00 EET")}

    def first_deadline_while_down(self, saved):
        """The deadline passes with the server down: it starts, advances once, and each
        directory is what kalvo alone makes of its own decisions or of the advice's plan."""
        # The advance page lists who would get the default at the next advance.
        _, _, page = self.client("instructor").get("/instructor/advance")
        listed = re.findall(r"<li>(\w+) \(", re.search(
            r'<section id="next-advance">.*?</section>', page, re.S).group(0))
        self.assertEqual(len(listed), DIRECTORIES - 2)
        self.assertIn("bob", listed)
        self.assertNotIn("alice", listed)
        self.assertNotIn("blue", listed)
        self.server.stop()
        self.before = os.path.join(self.root, "before2")
        shutil.copytree(self.classes, self.before)
        self.clock.set(DEADLINES[0] + 60)
        self.server = fixture.Server(self.course, clock=self.clock)
        self.wait_for_year(2)
        time.sleep(1.5)  # the deadline's watch looks twice a second: no second advance
        with sqlite3.connect(os.path.join(self.course, "course.db")) as db:
            started = db.execute("SELECT COUNT(*) FROM audit WHERE action = 'advance' AND "
                                 "detail LIKE 'started at the deadline%'").fetchone()[0]
        self.assertEqual(started, 1)
        self.assertEqual({fixture.runs_done(os.path.join(self.classes, d))
                          for d in os.listdir(self.classes)}, {2})
        for d in ("alice", "blue", "bob", "elodie"):
            reference = os.path.join(self.root, "reference-" + d)
            if d in saved:
                fixture.reference_year(os.path.join(self.before, d), reference,
                                       sorted(saved[d][0].items()))
            else:
                shutil.copytree(os.path.join(self.before, d), reference)
                fixture.default_year(reference, self.root)
            self.assertEqual(fixture.same_tree(reference, os.path.join(self.classes, d)), [], d)
        # Under the default every heifer of herd 1 was mated: none left the herd unmated.
        with open(os.path.join(self.before, "bob", "DAMS.SYS")) as f:
            heifers = {int(line[30:45]) for line in f if int(line[:15]) == 1}
        kept = self.client("instructor").get(
            "/instructor/years/file?login=bob&year=2&file=matings")[2]
        mated = {int(p[2]) for p in (line.split() for line in kept.split("\n")[1:])
                 if len(p) == 3 and p[0] == "1" and p[1] != "0"}
        self.assertTrue(heifers and heifers <= mated)
        # The students are told where their year's matings came from; the next deadline is
        # a week later.
        b = self.b
        self.log_in("bob")
        self.assertEqual(self.text("last-year"), "Your matings for year 2 were the course's "
                         "default: the mating advice's optimal plan.")
        self.assertIn("year 3: 2030-01-16 18:00 EET (6 days 23 hours left)", self.text("deadline"))
        self.log_in("alice")
        self.assertEqual(self.text("last-year"), "Your matings for year 2 were your own, saved "
                         "by alice at 2030-01-07 11:00 EET.")
        b.get(self.url + "/ranking")
        self.assertIn("Élodie Noël", self.text("ranking"))

    def later_deadlines_followed_by_the_advance_page(self):
        """Deadlines 2 and 3 pass while the server runs; the advance page, left open, follows
        each advance by its script; alice saves once more in between. (A session ends after two
        idle hours of the clock: the instructor logs in again a moment before each deadline.)"""
        b = self.b
        for n, year in ((1, 3), (2, 4)):
            if year == 4:
                self.clock.set(DEADLINES[1] + 3600)
                alice = self.client("alice")
                _, _, page = alice.get("/matings")
                fields = {"csrf": Client.csrf(page)}
                fields.update({f"sire-{d}": s for d, s in re.findall(
                    r'name="sire-(\d+)"[^>]*>(?:.*?)<option value="(\d+)" selected', page)})
                self.assertEqual(alice.post("/matings", fields)[0], 303)
            self.clock.set(DEADLINES[n] - 120)
            self.log_in("instructor")
            b.get(self.url + "/instructor/advance")
            self.assertEqual(self.text("advance-state"), f"done {DIRECTORIES} of {DIRECTORIES}")
            decisions = {r.get_attribute("data-directory"): r.find_element(
                By.CSS_SELECTOR, "td.decisions").text
                for r in b.find_elements(By.CSS_SELECTOR, "#advance-rows tbody tr")}
            self.assertEqual(decisions["alice"], "own decisions" if year == 3 else
                             "default: the mating advice's optimal plan")
            self.assertEqual(decisions["bob"], "default: the mating advice's optimal plan")
            self.clock.set(DEADLINES[n] + 60)
            # Without a reload: the rows' years and states change under the page's script.
            WebDriverWait(b, 60).until(lambda b: [
                c.text for c in b.find_elements(By.CSS_SELECTOR, "#advance-rows td.from")] ==
                [str(year - 1)] * DIRECTORIES and b.find_element(
                    By.ID, "advance-state").text == f"done {DIRECTORIES} of {DIRECTORIES}")
            self.wait_for_year(year)

    def years_kept(self):
        """After year 4, the years of 1 and 2 on the student's page and the instructor's, and
        their downloads against the files as they were."""
        b = self.b
        self.log_in("alice")
        b.get(self.url + "/years")
        rows = {r.get_attribute("data-year"): r for r in
                b.find_elements(By.CSS_SELECTOR, "#years tbody tr")}
        self.assertEqual(sorted(rows), ["1", "2", "3", "4"])
        self.assertIn("none: the first year", rows["1"].text)
        self.assertIn("own, saved by alice at 2030-01-07 11:00 EET", rows["2"].text)
        self.assertIn("the course's default", rows["3"].text)
        links = [a.get_attribute("href") for a in rows["1"].find_elements(By.TAG_NAME, "a")]
        self.assertEqual(len(links), 4)  # herd and sires reports, COWS.CSV, CENSUS.SYS
        alice = self.client("alice")
        for link, name in zip(links, ["h001yr01.txt", "Sires01.txt", "COWS.CSV", "CENSUS.SYS"]):
            status, headers, body = alice.request("GET", link[len(self.url):])
            self.assertEqual(status, 200, link)
            self.assertIn(f'filename="{name}"', headers["content-disposition"])
            with open(os.path.join(self.year1, "alice", name), encoding="utf-8",
                      newline="") as f:
                self.assertEqual(body, f.read(), name)
        # Another year's file of one's own only: a login in the query names nobody else.
        self.assertEqual(alice.get("/years/file?year=1&file=census&login=bob")[2],
                         alice.get("/years/file?year=1&file=census")[2])
        for bad in ("year=0&file=census", "year=9&file=census", "year=1&file=../course.db",
                    "year=1&file=PARAM.TXT", "year=-1&file=cows", "file=cows"):
            self.assertEqual(alice.get("/years/file?" + bad)[0], 404, bad)

        teacher = self.client("instructor")
        _, _, page = teacher.get("/instructor/student?login=carol")
        self.assertIn("Team blue: Carol Ærø, Dave", page)
        self.assertIn("own, saved by carol at 2030-01-07 13:00 EET", page)
        _, _, page = teacher.get("/instructor/student?login=bob")
        self.assertIn("the course's default: the mating advice&#39;s optimal plan", page)
        # bob's year 2 decisions are those of kalvo-advice's plan; his year 1 census as it was.
        plan = fixture.advice_plan(os.path.join(self.before, "bob"), self.root)
        made = os.path.join(self.root, "made-bob")
        shutil.copytree(os.path.join(self.before, "bob"), made)
        subprocess.run([fixture.MATINGS, "--plan", plan], cwd=made, check=True, env=fixture.ENV,
                       capture_output=True)
        with open(os.path.join(made, "MATINGS.TXT"), newline="") as f:
            self.assertEqual(teacher.get(
                "/instructor/years/file?login=bob&year=2&file=matings")[2], f.read())
        with open(os.path.join(self.year1, "bob", "CENSUS.SYS"), newline="") as f:
            self.assertEqual(teacher.get(
                "/instructor/years/file?login=bob&year=1&file=census")[2], f.read())
        # The dashboard's cows are the overview's "cows in the year", and its ranking names the
        # students and marks those on the default.
        _, _, dashboard = teacher.get("/instructor/dashboard")
        figures = json.loads(re.search(r'<script type="application/json" id="kalvo-data">'
                                       r'(.*?)</script>', dashboard, re.S).group(1))
        ranked = {r["label"]: r for r in figures["comparison"]["ranking"]}
        self.assertEqual(ranked["blue"]["names"], "Carol Ærø, Dave")
        self.assertEqual((ranked["bob"]["on_default"], ranked["alice"]["on_default"]),
                         (True, True))  # alice's year 3 was the default
        self.assertEqual(ranked["alice"]["decisions"], "the course's default in 1 of 3 years")
        # The overview shows each year's decisions.
        _, _, page = teacher.get("/instructor")
        for login, directory in (("alice", "alice"), ("carol", "blue"), ("bob", "bob")):
            cells = re.findall(r"<td>([^<]*)</td>", re.search(
                rf'<tr><td><a href="/instructor/student\?login={login}">.*?</tr>', page).group(0))
            self.assertEqual(int(cells[3]), ranked[directory]["cows"], login)
        row = re.search(r"<tr><td><a href=\"/instructor/student\?login=alice\">.*?</tr>",
                        page).group(0)
        self.assertEqual(re.findall(r'<td class="(own|on-default)">', row),
                         ["own", "on-default", "own"])

    def course_spreadsheet(self):
        """The course's spreadsheet, field by field: the dashboard's columns against EVOL.SYS
        and ranks computed here, the course's against the roster and the saves."""
        status, headers, body = self.client("instructor").get("/instructor/export.csv")
        self.assertEqual(status, 200)
        self.assertIn('filename="course.csv"', headers["content-disposition"])
        self.assertTrue(body.startswith("\ufeff"))  # UTF-8 with a byte-order mark
        self.assertTrue(body.endswith("\r\n"))
        rows = list(csv.reader(io.StringIO(body[1:], newline="")))
        header, rows = rows[0], rows[1:]
        self.assertEqual(header[:6], ["student", "rank", "years", "gain_milk_kg_per_year",
                                      "inbreeding_pct_per_year", "year"])
        self.assertEqual(header[-5:], ["name", "login", "team", "decisions", "submitted_at"])
        self.assertEqual(len(header), 26 + 5)
        self.assertEqual(len(rows), 40 * 4)
        # Ranks: one more than the directories with a strictly higher gain in milk's level.
        gains, lines = {}, {}
        for d in os.listdir(self.classes):
            lines[d] = [herd1_cells(x) for x in evol_lines(os.path.join(self.classes, d))[::2]]
            gains[d] = (float(lines[d][-1][12]) - float(lines[d][0][12])) / 3
        ranks = {d: 1 + sum(g > gains[d] for g in gains.values()) for d in gains}
        self.assertGreater(sum(r == ranks["bob"] for r in ranks.values()), 30)  # the ties
        roster = {s[0]: s for s in STUDENTS}
        for row in rows:
            f = dict(zip(header, row))
            login = f["login"]
            d = roster[login][2] if len(roster[login]) > 2 else login
            year = int(f["year"])
            self.assertEqual(f["student"], d)
            self.assertEqual(f["rank"], str(ranks[d]))
            self.assertEqual(f["years"], "4")
            inbreeding = (float(lines[d][-1][20]) - float(lines[d][0][20])) / 3
            self.assertEqual(f["gain_milk_kg_per_year"], f"{gains[d] + 0.0:.4f}")
            self.assertEqual(f["inbreeding_pct_per_year"], f"{inbreeding + 0.0:.4f}")
            cells = lines[d][year - 1]
            self.assertEqual(f["cows"] + ".00", cells[1])
            self.assertEqual(row[7:26], cells[2:21])
            self.assertEqual(f["name"], roster[login][1].replace("=Fred", "'=Fred"))
            self.assertEqual(f["team"], "blue" if d == "blue" else "")
            own = {("alice", 2): "2030-01-07 11:00 EET", ("alice", 4): "2030-01-16 19:00 EET",
                   ("blue", 2): "2030-01-07 13:00 EET"}
            expected = ("", "") if year == 1 else (
                ("own", own[(d, year)]) if (d, year) in own else ("default advice", ""))
            self.assertEqual((f["decisions"], f["submitted_at"]), expected, (login, year))
        # In ranking order, directories kept together.
        self.assertEqual([int(r[1]) for r in rows], sorted(int(r[1]) for r in rows))

    def log_out_everywhere(self):
        """alice in the browser and in another client: "Log out everywhere" ends both."""
        other = self.client("alice")
        self.log_in("alice")
        self.b.find_element(By.ID, "log-out-everywhere").click()
        WebDriverWait(self.b, 10).until(lambda b: "/login" in b.current_url)
        status, headers, _ = other.get("/")
        self.assertEqual((status, headers.get("location")), (303, "/login"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
