"""What an attacker on the course's network would try, as a table: each request made as a
given user (nobody, a student, another student, the instructor, a forged or expired cookie),
with the status it must get, and each followed by the check that nothing changed: the class
directories, the accounts and (but for the logins) the sessions are as before.

Then the attacks on the server itself, each with the statuses it must get and the check that
nothing changed and the server still serves: a flood of refused forms, a database locked by
another process, a full disk, wrong passwords sent at once, a lockout across addresses, a storm
of logins beside a student's, slowloris from 17 addresses, another user of the machine, forged
proxy headers, login CSRF, and requests framed two ways. Loopback only, bounded in count and
time."""
import fcntl
import math
import os
import re
import resource
import shutil
import socket
import sqlite3
import stat
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402
from client import Client  # noqa: E402

MARKUP = "<script>alert('x')</script>"


def raw(port, data, wait=5.0, source=None):
    """`data` sent on a connection of its own: (the statuses of the answers read within `wait`
    seconds, whether the server closed the connection)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if source:
        s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    s.sendall(data)
    s.settimeout(wait)
    out, closed = b"", False
    try:
        while True:
            d = s.recv(65536)
            if not d:
                closed = True
                break
            out += d
    except socket.timeout:
        pass
    except ConnectionResetError:
        closed = True
    s.close()
    return [int(l.split()[1]) for l in out.split(b"\r\n") if l.startswith(b"HTTP/1.")], closed


def audit_rows(course):
    with sqlite3.connect(os.path.join(course, "course.db")) as db:
        return db.execute("SELECT COUNT(*) FROM audit").fetchone()[0]


def refusals(course, login=None):
    """The refused requests counted in the course database: {(address, what): count}, of
    `login` when given."""
    with sqlite3.connect(os.path.join(course, "course.db")) as db:
        rows = db.execute("SELECT address, login, what, count FROM refusals").fetchall()
    out = {}
    for address, who, what, count in rows:
        if login is None or who == login:
            out[(address, what)] = out.get((address, what), 0) + count
    return out


class Security(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = fixture.scratch()
        cls.course, cls.pw = fixture.make_course(
            cls.root, [("alice", "Alice"), ("bob", MARKUP), ("carol", "Carol")])
        cls.server = fixture.Server(cls.course)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def client(self, who):
        c = Client(self.server.port)
        if who in ("alice", "bob", "carol", "instructor"):
            status, _, _ = c.login(who, self.pw[who])
            self.assertEqual(status, 303, who)
        elif who == "forged":
            c.cookies["kalvo_session"] = "ab" * 32
        return c

    def state(self):
        return (fixture.snapshot(os.path.join(self.course, "classes")),
                fixture.accounts(self.course))

    def assert_unchanged(self, before, case):
        after = self.state()
        self.assertEqual(before[0], after[0], f"{case}: a class directory changed")
        self.assertEqual(before[1], after[1], f"{case}: an account changed")

    def test_table(self):
        # (who, method, path, fields, expected status; csrf: "session" = the user's own token,
        # "none" = no field, "wrong" = a made-up one)
        alice_dam = self.first_dam()
        cases = []
        # Every page of the server's route table: a new page is in the table at once.
        routes = fixture.routes()
        access = {(m, p): a for m, p, a in routes}
        gets = [p for m, p, a in routes if m == "GET" and a != "anyone"]
        posts = [p for m, p, a in routes if m == "POST" and p != "/login"]
        instructor_only = [(m, p) for m, p, a in routes if a == "instructor"]
        student_only = [p for m, p, a in routes if m == "GET" and a == "student"]
        self.assertIn("/instructor/advance", posts)
        self.assertIn("/files/herd-report", student_only)
        for who in ("anonymous", "forged"):
            for p in gets:
                cases.append((who, "GET", p, None, "none", 303))
            for p in posts:
                cases.append((who, "POST", p, {}, "none", 403))
                cases.append((who, "POST", p, {}, "wrong", 403))
        for method, p in instructor_only:
            cases.append(("alice", method, p, {"login": "bob"}, "session", 403))
        for p in student_only:
            cases.append(("instructor", "GET", p, None, "none", 303))
        cases.append(("instructor", "POST", "/matings", {f"sire-{alice_dam}": ""}, "session",
                      403))
        for p in posts:
            who = "instructor" if access[("POST", p)] == "instructor" else "alice"
            cases.append((who, "POST", p, {"login": "bob"}, "none", 403))
            cases.append((who, "POST", p, {"login": "bob"}, "wrong", 403))
        # Odd values in every parameter of the matings form, and names that look like paths.
        odd = ["../../course.db", "/etc/passwd", "1/../2", "%00", "1\x00", "\r\nX: y", "-1",
               "1e3", "999999999999", "0x10", " 1", "\u00e9", "<b>", "'; DROP TABLE accounts;--"]
        for v in odd:
            cases.append(("alice", "POST", "/matings", {f"sire-{alice_dam}": v}, "session", 400))
            cases.append(("alice", "POST", "/matings", {"promote": v}, "session", 400))
            cases.append(("alice", "POST", "/matings", {f"sire-{v}": "900001"}, "session", 400))
            cases.append(("alice", "POST", "/matings", {v: "1"}, "session", 400))
        cases.append(("alice", "POST", "/matings", {f"sire-{alice_dam}": "900999"}, "session",
                      400))
        cases.append(("alice", "POST", "/matings", {"sire-999999": "900001"}, "session", 400))
        # The promoted bull's ID without a promotion.
        cases.append(("alice", "POST", "/matings", {f"sire-{alice_dam}": "901001"}, "session",
                      400))
        for p in ["/files/../course.db", "/static/../../passwords.csv", "/files/herd-report/..",
                  "/../passwords.csv", "/files/PARAM.TXT", "/files/cows%00", "/classes/bob/"]:
            cases.append(("alice", "GET", p, None, "none", 404))
        # The term's forms with odd values, and the years kept asked for by odd names: a year
        # is a number and a file one of a list, never a name of the file system.
        for v in odd + ["", "2031-02-30T12:00", "2001-01-01T00:00"]:
            cases.append(("instructor", "POST", "/instructor/deadline",
                          {"run": "2", "deadline": v, "every": "0"}, "session", 400))
            cases.append(("instructor", "POST", "/instructor/settings", {"default": v},
                          "session", 400))
        for v in odd[:6] + ["-1", "366"]:
            cases.append(("instructor", "POST", "/instructor/deadline",
                          {"run": "2", "deadline": "2099-01-01T00:00", "every": v}, "session",
                          400))
        for v in ("", " ", "a\x01b", "x" * 501):
            cases.append(("instructor", "POST", "/instructor/announcement", {"text": v},
                          "session", 400))
        for q in ("year=1&file=../../course.db", "year=1&file=/etc/passwd", "year=1%00&file=cows",
                  "year=../1&file=cows", "year=1&file=PARAM.TXT", "year=1&file=census&year=2"):
            status = 400 if q.endswith("year=2") else 404
            cases.append(("alice", "GET", "/years/file?" + q, None, "none", status))
            cases.append(("instructor", "GET", "/instructor/years/file?login=bob&" + q, None,
                          "none", status))
        for login in ("../../passwords.csv", "instructor", "nobody", "", "bob%2F..%2Falice"):
            cases.append(("instructor", "GET", "/instructor/student?login=" + login, None,
                          "none", 404))
        cases.append(("alice", "GET", "/ranking", None, "none", 404))  # closed by default
        cases.append(("alice", "PUT", "/matings", None, "none", 405))
        cases.append(("alice", "DELETE", "/instructor", None, "none", 405))

        for who, method, path, fields, csrf, status in cases:
            with self.subTest(who=who, method=method, path=path, fields=fields, csrf=csrf):
                c = self.client(who)
                if fields is not None and csrf == "session":
                    _, _, page = c.get("/instructor" if who == "instructor" else "/matings")
                    fields = dict(fields, csrf=Client.csrf(page))
                elif fields is not None and csrf == "wrong":
                    fields = dict(fields, csrf="0" * 64)
                before = self.state()
                sessions_before = fixture.sessions(self.course)
                if method == "POST":
                    got, headers, body = c.post(path, fields)
                else:
                    got, headers, body = c.request(method, path)
                self.assertEqual(got, status, body[:200])
                if status == 303:
                    self.assertIn(headers.get("location"), ("/login", "/instructor"))
                self.assert_unchanged(before, f"{who} {method} {path}")
                self.assertEqual(sessions_before, fixture.sessions(self.course))
                for h in ("content-security-policy", "x-content-type-options",
                          "referrer-policy"):
                    self.assertIn(h, headers)

    def first_dam(self):
        c = self.client("alice")
        _, _, page = c.get("/matings")
        return re.search(r'name="sire-(\d+)"', page).group(1)

    def test_headers(self):
        c = self.client("alice")
        status, headers, _ = c.get("/")
        self.assertEqual(status, 200)
        csp = headers["content-security-policy"]
        self.assertIn("default-src 'self'", csp)
        self.assertIn("frame-ancestors 'none'", csp)
        self.assertNotIn("unsafe-inline", csp)
        self.assertNotIn("http", csp)
        self.assertEqual(headers["x-content-type-options"], "nosniff")
        self.assertEqual(headers["referrer-policy"], "same-origin")
        # The session cookie: HttpOnly, SameSite=Strict, 256 bits.
        c2 = Client(self.server.port)
        _, _, page = c2.get("/login")
        conn_status, h, _ = c2.post("/login", {"csrf": Client.csrf(page), "login": "alice",
                                               "password": self.pw["alice"]})
        self.assertEqual(conn_status, 303)
        token = c2.cookies["kalvo_session"]
        self.assertRegex(token, "^[0-9a-f]{64}$")
        # The database holds the token's hash only.
        with sqlite3.connect(os.path.join(self.course, "course.db")) as db:
            stored = [r[0] for r in db.execute("SELECT token_hash FROM sessions")]
        self.assertNotIn(token, stored)

    def test_pages_hold_no_inline_script(self):
        for who, paths in (("alice", ["/", "/matings"]),
                           ("instructor", ["/instructor", "/instructor/dashboard",
                                           "/instructor/audit", "/instructor/advance"])):
            c = self.client(who)
            for p in paths:
                _, _, page = c.get(p)
                for tag in re.findall(r"<script[^>]*>", page):
                    self.assertTrue('src="/static/' in tag or 'type="application/json"' in tag,
                                    f"{p}: {tag}")
                self.assertNotRegex(page, r"\son[a-z]+=", p)

    def test_markup_in_a_roster_name_is_text(self):
        c = self.client("instructor")
        _, _, page = c.get("/instructor")
        self.assertNotIn(MARKUP, page)
        self.assertIn("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;", page)
        bob = self.client("bob")
        _, _, page = bob.get("/")
        self.assertNotIn(MARKUP, page)
        self.assertIn("&lt;script&gt;", page)

    def test_sql_metacharacters_in_the_login(self):
        before = fixture.accounts(self.course)
        for n, login in enumerate(("alice' OR '1'='1", "alice'--", "' OR 1=1; --",
                                   'alice"; DROP TABLE x;', "ALICE", "alice ", "a" * 33, "")):
            # Each from an address of its own: from one, the slow-down would answer the sixth.
            c = Client(self.server.port, source=f"127.0.3.{n + 1}")
            _, _, page = c.get("/login")
            status, _, _ = c.post("/login", {"csrf": Client.csrf(page), "login": login,
                                             "password": self.pw["alice"]})
            self.assertEqual(status, 401, login)
            self.assertNotIn("kalvo_session", c.cookies)
        self.assertEqual(before, fixture.accounts(self.course))

    def test_other_student_sees_and_changes_only_her_own(self):
        alice, bob = self.client("alice"), self.client("bob")
        bob_dir = os.path.join(self.course, "classes", "bob")
        before = fixture.snapshot(bob_dir)
        _, _, page = alice.get("/matings")
        fields = {"csrf": Client.csrf(page)}
        for dam in re.findall(r'name="sire-(\d+)"', page):
            fields[f"sire-{dam}"] = "900001"
        status, _, _ = alice.post("/matings", fields)
        self.assertEqual(status, 303)
        self.assertEqual(before, fixture.snapshot(bob_dir))
        self.assertTrue(os.path.exists(os.path.join(self.course, "classes", "alice",
                                                    "MATINGS.TXT")))
        _, _, page = bob.get("/")
        self.assertIn("not submitted yet", page)
        # Bob's CSRF token is no use with Alice's cookie, nor the reverse.
        _, _, bob_page = bob.get("/matings")
        status, _, _ = alice.post("/matings", dict(fields, csrf=Client.csrf(bob_page)))
        self.assertEqual(status, 403)

    def test_oversized_bodies(self):
        c = self.client("alice")
        _, _, page = c.get("/matings")
        before = self.state()
        big = "x" * (1024 * 1024 + 1)
        status, _, _ = c.post("/matings", {"csrf": Client.csrf(page), "sire-1": big})
        self.assertEqual(status, 413)
        status, _, _ = c.post_multipart("/matings/plan", {"csrf": Client.csrf(page)},
                                        {"plan": ("PLAN.CSV", "cow,sire\n" + big)})
        self.assertEqual(status, 413)
        self.assert_unchanged(before, "oversized")

    def test_expired_session(self):
        c = self.client("carol")
        self.assertEqual(c.get("/")[0], 200)
        with sqlite3.connect(os.path.join(self.course, "course.db")) as db:
            db.execute("UPDATE sessions SET seen = seen - 3 * 3600 WHERE login = 'carol'")
        status, headers, _ = c.get("/")
        self.assertEqual((status, headers.get("location")), (303, "/login"))
        self.assertEqual([s for s in fixture.sessions(self.course) if s[0] == "carol"], [])
        # Logout ends the session on the server: the old cookie no longer works.
        c = self.client("carol")
        cookie = dict(c.cookies)
        _, _, page = c.get("/")
        self.assertEqual(c.post("/logout", {"csrf": Client.csrf(page)})[0], 303)
        replay = Client(self.server.port)
        replay.cookies = cookie
        self.assertEqual(replay.get("/")[0], 303)

    def test_wrong_passwords_are_slowed(self):
        before = self.state()
        c = Client(self.server.port)
        for i in range(5):
            _, _, page = c.get("/login")
            started = time.monotonic()
            status, _, _ = c.post("/login", {"csrf": Client.csrf(page), "login": "carol",
                                             "password": f"wrong{i}"})
            self.assertEqual(status, 401)
        # Now even the right password waits (its second from the last failure not yet over:
        # a machine so loaded that it took a second is given the next wait's).
        _, _, page = c.get("/login")
        status, headers, _ = c.post("/login", {"csrf": Client.csrf(page), "login": "carol",
                                               "password": self.pw["carol"]})
        if time.monotonic() - started >= 1:
            self.skipTest("the machine took more than a second between two logins")
        self.assertEqual(status, 429)
        self.assertGreaterEqual(int(headers["retry-after"]), 1)
        self.assertNotIn("kalvo_session", c.cookies)
        self.assert_unchanged(before, "slowed")
        # Counted, not logged one by one: the audit log keeps its room for real events.
        mine = {k: n for k, n in refusals(self.course, "carol").items() if k[0] == "127.0.0.1"}
        self.assertEqual(mine, {("127.0.0.1", "login failed"): 5,
                                ("127.0.0.1", "login slowed"): 1})
        with sqlite3.connect(os.path.join(self.course, "course.db")) as db:
            actions = [r[0] for r in db.execute("SELECT action FROM audit WHERE login = 'carol'")]
        self.assertNotIn("login failed", actions)


    # ---- Attacks on the server itself, on the shared server -------------------------------

    def test_a_flood_of_refused_forms_is_counted_not_logged(self):
        self.client("alice")  # a real event before the flood
        before, rows = self.state(), audit_rows(self.course)
        key = ("127.0.0.1", "no valid CSRF token: /login")
        counted = refusals(self.course).get(key, 0)
        n = 2000
        form = b"csrf=" + b"0" * 64 + b"&login=alice&password=x"
        one = (b"POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded"
               b"\r\nContent-Length: " + str(len(form)).encode() + b"\r\n\r\n" + form)
        statuses = []
        for _ in range(n // 50):  # 50 on each connection, one after another
            s = socket.create_connection(("127.0.0.1", self.server.port))
            f = s.makefile("rb")
            for _ in range(50):
                s.sendall(one)
                statuses.append(int(f.readline().split()[1]))
                length = 0
                while (line := f.readline()) not in (b"\r\n", b""):
                    if line.lower().startswith(b"content-length:"):
                        length = int(line.split(b":")[1])
                f.read(length)
            s.close()
        self.assertEqual(statuses, [403] * n)
        self.assert_unchanged(before, "flood")
        # One row whatever the number, and no audit row: the log keeps its real events.
        self.assertEqual(audit_rows(self.course), rows)
        self.assertEqual(refusals(self.course)[key], counted + n)
        with sqlite3.connect(os.path.join(self.course, "course.db")) as db:
            self.assertLessEqual(db.execute("SELECT COUNT(*) FROM refusals").fetchone()[0], 50)
        _, _, page = self.client("instructor").get("/instructor/audit")
        self.assertIn("no valid CSRF token: /login", page)
        self.assertRegex(page, r"<td>alice</td><td>127\.0\.0\.1</td><td>login</td>")

    def test_a_locked_database_is_answered_503_and_the_server_goes_on(self):
        alice = self.client("alice")
        before, sessions = self.state(), fixture.sessions(self.course)
        lock = sqlite3.connect(os.path.join(self.course, "course.db"), isolation_level=None)
        lock.execute("BEGIN IMMEDIATE")  # another process holds the write lock
        try:
            self.assertEqual(alice.get("/")[0], 200)  # pages are read
            c = Client(self.server.port, source="127.0.5.2")
            status, headers, _ = c.login("bob", self.pw["bob"])
            self.assertEqual(status, 503)
            self.assertIn("retry-after", headers)
            self.assertNotIn("kalvo_session", c.cookies)
            self.assertEqual(fixture.sessions(self.course), sessions)
            self.assert_unchanged(before, "locked")
        finally:
            lock.execute("ROLLBACK")
            lock.close()
        self.assertEqual(self.client("bob").get("/")[0], 200)
        self.assertTrue(self.server.process.poll() is None)

    def test_wrong_passwords_sent_at_once_are_counted_before_their_check(self):
        before = self.state()
        start, statuses, started = threading.Barrier(40), [], []

        def guess(i):
            c = Client(self.server.port, source="127.0.6.1")
            _, _, page = c.get("/login")
            if start.wait() == 0:
                started.append(time.monotonic())
            statuses.append(c.post("/login", {"csrf": Client.csrf(page), "login": "instructor",
                                              "password": f"guess{i}"})[0])

        threads = [threading.Thread(target=guess, args=(i,)) for i in range(40)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        took = time.monotonic() - started[0]
        # Five checks (the account's free failures from one address); past them each further
        # check waits a whole second, then two, four...: none while the burst took less than
        # a second, and however long it took, a few at most.
        self.assertEqual(set(statuses), {401, 429})
        self.assertGreaterEqual(statuses.count(401), 5)
        self.assertLessEqual(statuses.count(401), 5 + int(math.log2(took + 1)))
        self.assert_unchanged(before, "parallel guesses")
        # They locked out no one from another address, not even the account guessed at.
        c = Client(self.server.port, source="127.0.6.2")
        self.assertEqual(c.login("instructor", self.pw["instructor"])[0], 303)

    def test_a_storm_of_logins_leaves_a_students_login_working(self):
        # The timing is the benchmark's (bench/README.md); here, that she gets in at all.
        stop, storm = threading.Event(), []

        def attacker(i):
            while not stop.is_set():
                c = Client(self.server.port, source=f"127.0.7.{1 + i % 5}")
                storm.append(c.login(["alice", "bob", "carol"][i % 3], "wrong")[0])

        threads = [threading.Thread(target=attacker, args=(i,)) for i in range(150)]
        for t in threads:
            t.start()
        try:
            while len(storm) < 150:
                time.sleep(0.05)
            c = Client(self.server.port, source="127.0.7.9")
            self.assertEqual(c.login("bob", self.pw["bob"])[0], 303)
        finally:
            stop.set()
            for t in threads:
                t.join()
        self.assertLessEqual(set(storm), {401, 429, 503})

    def test_requests_framed_two_ways_are_refused_and_their_connection_closed(self):
        login = b"POST /login HTTP/1.1\r\nHost: x\r\n"
        cases = [
            ("two lengths", login + b"Content-Length: 5\r\nContent-Length: 6\r\n\r\na=1&b", [400]),
            ("one length twice", login + b"Content-Length: 5\r\nContent-Length: 5\r\n\r\na=1&b",
             [400]),
            # The body read as chunks would end at "0", and the GET after it answered.
            ("length and chunks", login + b"Content-Length: 40\r\nTransfer-Encoding: chunked\r\n"
             b"\r\n0\r\n\r\nGET /login HTTP/1.1\r\nHost: x\r\n\r\n", [400]),
            ("chunks in HTTP/1.0", b"POST /login HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n"
             b"3\r\na=1\r\n0\r\n\r\n", [400]),
            ("a body too large before login", login + b"Content-Length: 20000\r\n\r\n"
             + b"a" * 20000, [413]),
        ]
        for what, data, statuses in cases:
            with self.subTest(what=what):
                before = self.state()
                self.assertEqual(raw(self.server.port, data), (statuses, True))
                self.assert_unchanged(before, what)
        # A request framed one way keeps its connection.
        got, closed = raw(self.server.port, b"GET /login HTTP/1.1\r\nHost: x\r\n\r\n", wait=1)
        self.assertEqual((got, closed), ([200], False))

    def test_the_login_form_is_bound_to_its_pre_session(self):
        before = self.state()
        a, b = Client(self.server.port), Client(self.server.port)
        _, _, page_a = a.get("/login")
        _, _, page_b = b.get("/login")
        token_a, csrf_a, csrf_b = a.cookies["kalvo_login"], Client.csrf(page_a), Client.csrf(page_b)
        self.assertNotEqual(token_a, csrf_a)
        cases = [
            ("another form's token", token_a, csrf_b),
            ("a cookie the server never gave", "ab" * 32, csrf_a),
            ("double submit", "cd" * 32, "cd" * 32),
            ("no cookie", None, csrf_a),
        ]
        for what, cookie, token in cases:
            with self.subTest(what=what):
                c = Client(self.server.port)
                if cookie:
                    c.cookies["kalvo_login"] = cookie
                status, _, _ = c.post("/login", {"csrf": token, "login": "alice",
                                                 "password": self.pw["alice"]})
                self.assertEqual(status, 403)
                self.assertNotIn("kalvo_session", c.cookies)
                self.assert_unchanged(before, what)
        status, headers, _ = a.post("/login", {"csrf": csrf_a, "login": "alice",
                                               "password": self.pw["alice"]})
        self.assertEqual(status, 303)
        # Used up by the login.
        replay = Client(self.server.port)
        replay.cookies["kalvo_login"] = token_a
        self.assertEqual(replay.post("/login", {"csrf": csrf_a, "login": "alice",
                                                "password": self.pw["alice"]})[0], 403)

    def test_names_follow_the_rosters_rule_and_no_student_joins_an_advance(self):
        c = self.client("instructor")
        _, _, page = c.get("/instructor")
        csrf = Client.csrf(page)
        before = self.state()
        for name in ("Ann\x7fSmith", "Ann\tSmith", "Ann\u0085Smith", "", "x" * 201):
            with self.subTest(name=name):
                status, _, body = c.post("/instructor/student", {"csrf": csrf, "login": "dora",
                                                                 "name": name})
                self.assertEqual(status, 400)
                self.assertIn("control character", body)
                self.assertFalse(os.path.exists(os.path.join(self.course, "classes", "dora")))
                self.assert_unchanged(before, repr(name))
        # While the course's lock is held (an advance, in this process or another), no student
        # is added and no advance starts.
        with os.fdopen(os.open(os.path.join(self.course, ".server", "advance.lock"),
                               os.O_RDWR | os.O_CREAT, 0o600)) as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            status, _, body = c.post("/instructor/student", {"csrf": csrf, "login": "dora",
                                                             "name": "Dora", "confirm": "yes"})
            self.assertEqual(status, 400)
            self.assertIn("being advanced", body)
            self.assertEqual(c.post("/instructor/advance", {"csrf": csrf})[0], 409)
        self.assert_unchanged(before, "advance and add")



def can_mount_tmpfs(where):
    return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=24m,mode=0755", "tmpfs", where],
                          capture_output=True).returncode == 0


def fill(path):
    """Writes `path` until the disk is full."""
    with open(path, "wb", buffering=0) as f:
        for size in (1 << 20, 1 << 12, 1):
            try:
                while True:
                    f.write(b"\0" * size)
            except OSError:
                pass


def submit(client, sire="900001"):
    """The client's matings: every dam to `sire`; (status, body)."""
    _, _, page = client.get("/matings")
    fields = {"csrf": Client.csrf(page)}
    for dam in re.findall(r'name="sire-(\d+)"', page):
        fields[f"sire-{dam}"] = sire
    status, _, body = client.post("/matings", fields)
    return status, body


class OwnServers(unittest.TestCase):
    """The attacks that need a server or a course of their own: behind a proxy, a full disk,
    slowloris, another user of the machine, a Unix socket."""

    def setUp(self):
        self.root = fixture.scratch()

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def course(self, root=None):
        root = root or self.root
        return fixture.make_course(root, [("alice", "Alice"), ("bob", "Bob")],
                                   param=fixture.small_param(root))

    def test_behind_a_proxy_only_the_nearest_hop_is_trusted(self):
        course, pw = self.course()
        with fixture.Server(course, "--behind-proxy") as server:
            def wrong(address_lines, login="alice"):
                lines = b"".join(b"X-Forwarded-For: " + a.encode() + b"\r\n"
                                 for a in address_lines)
                c = Client(server.port)
                _, _, page = c.get("/login")
                form = f"csrf={Client.csrf(page)}&login={login}&password=x".encode()
                cookie = f"kalvo_login={c.cookies['kalvo_login']}".encode()
                return raw(server.port, b"POST /login HTTP/1.1\r\nHost: x\r\n"
                           b"Connection: close\r\n" + lines +
                           b"Cookie: " + cookie + b"\r\nContent-Type: application/"
                           b"x-www-form-urlencoded\r\nContent-Length: " +
                           str(len(form)).encode() + b"\r\n\r\n" + form, wait=2)[0]

            # The client's forged line first, the proxy's own line last.
            self.assertEqual(wrong(["6.6.6.6", "10.1.1.1"]), [401])
            self.assertEqual(wrong(["6.6.6.6, 10.1.1.2"]), [401])
            counted = refusals(course, "alice")
            self.assertEqual(counted, {("10.1.1.1", "login failed"): 1,
                                       ("10.1.1.2", "login failed"): 1})
            # A lab behind one gateway: 30 wrong logins there lock no one out elsewhere...
            lab = Client(server.port, headers={"X-Forwarded-For": "10.2.2.2"})
            started = time.monotonic()
            statuses = [lab.login(x, "wrong")[0] for x in ["alice", "instructor"] * 15]
            took = time.monotonic() - started
            self.assertEqual(set(statuses), {401, 429})
            self.assertLessEqual(statuses.count(401), 10 + 2 * int(math.log2(took + 1)))
            for who in ("alice", "instructor"):
                c = Client(server.port, headers={"X-Forwarded-For": "10.2.2.3"})
                self.assertEqual(c.login(who, pw[who])[0], 303, who)
            # ...and in the lab, a right password clears the gateway's count.
            gate = Client(server.port, headers={"X-Forwarded-For": "10.3.3.3"})
            for i in range(19):
                self.assertEqual(gate.login(f"nobody{i}", "wrong")[0], 401)
            self.assertEqual(gate.login("bob", pw["bob"])[0], 303)
            for i in range(19):
                self.assertEqual(Client(server.port, headers={"X-Forwarded-For": "10.3.3.3"})
                                 .login(f"nobody{i}", "wrong")[0], 401)
            # Over TLS (the proxy says so in any case): Secure cookies of prefix __Host-.
            tls = Client(server.port, headers={"X-Forwarded-Proto": "HTTPS",
                                               "X-Forwarded-For": "10.4.4.4"})
            _, headers, page = tls.get("/login")
            self.assertRegex(headers["set-cookie"],
                             r"^__Host-kalvo_login=[0-9a-f]{64}; Path=/; .*; Secure$")
            self.assertEqual(tls.post("/login", {"csrf": Client.csrf(page), "login": "bob",
                                                 "password": pw["bob"]})[0], 303)
            self.assertIn("__Host-kalvo_session", tls.cookies)
            self.assertEqual(tls.get("/")[0], 200)
            # The cookie without its prefix is not taken over TLS.
            plain = Client(server.port, headers={"X-Forwarded-Proto": "https"})
            plain.cookies["kalvo_session"] = tls.cookies["__Host-kalvo_session"]
            self.assertEqual(plain.get("/")[0], 303)

    def test_a_full_disk_stops_submissions_and_loses_nothing_acknowledged(self):
        disk = os.path.join(self.root, "disk")
        os.mkdir(disk)
        mounted = can_mount_tmpfs(disk)
        try:
            course, pw = self.course(disk)
            # Without a mount (not root), the disk fills for the server alone: every write of a
            # file fails, as the fault shim makes it fail.
            env = None if mounted else dict(
                fixture.ENV, LD_PRELOAD=os.path.join(fixture.BUILD, "libkalvo_fault_shim.so"),
                KALVO_FAULT_FULL_AT="1")
            server = fixture.Server(course)
            alice, bob = Client(server.port), Client(server.port)
            self.assertEqual(alice.login("alice", pw["alice"])[0], 303)
            self.assertEqual(submit(alice, "900001")[0], 303)
            classes = os.path.join(course, "classes")
            saved = fixture.snapshot(classes)
            if mounted:
                fill(os.path.join(disk, "filler"))
            else:
                server.stop()
                server = fixture.Server(course, env=env)
                alice.port = bob.port = server.port
            try:
                status, body = submit(alice, "900002")
                self.assertEqual(status, 503)
                self.assertIn("your matings were not saved", body)
                self.assertNotIn(self.root, body)
                self.assertEqual(fixture.snapshot(classes), saved)
                # Anonymous forms and a login: refused or answered 503, never a crash; and a
                # restart on the full disk serves again.
                self.assertIn(raw(server.port, b"POST /login HTTP/1.0\r\nContent-Length: 6"
                                               b"\r\n\r\ncsrf=0")[0], ([403], [503]))
                self.assertIn(bob.login("bob", pw["bob"])[0], (303, 503))
                server.stop()
                server = fixture.Server(course, env=env)
                self.assertIn(raw(server.port, b"POST /login HTTP/1.0\r\nContent-Length: 6"
                                               b"\r\n\r\ncsrf=0")[0], ([403], [503]))
                self.assertEqual(Client(server.port).get("/login")[0], 200)
                self.assertEqual(fixture.snapshot(classes), saved)
            finally:
                if mounted:
                    os.unlink(os.path.join(disk, "filler"))
                else:
                    server.stop()
                    server = fixture.Server(course)
            # Room again: the same submission goes through.
            again = Client(server.port)
            self.assertEqual(again.login("alice", pw["alice"])[0], 303)
            self.assertEqual(submit(again, "900002")[0], 303)
            self.assertTrue(server.process.poll() is None)
            server.stop()
        finally:
            if mounted:
                subprocess.run(["umount", "-l", disk], check=True)

    def test_slowloris_from_seventeen_addresses_leaves_a_student_working(self):
        course, pw = self.course()
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
        with fixture.Server(course, "--connections", "256") as server:
            held, opened = [], time.time()
            # Each of 17 addresses tries 64 connections, each sending a header line now and
            # then, never the end of its head.
            for n in range(64):
                for a in range(17):
                    try:
                        s = socket.socket()
                    except OSError:  # out of descriptors: the attack holds what it has
                        break
                    try:
                        s.bind((f"127.0.8.{a + 1}", 0))
                        s.connect(("127.0.0.1", server.port))
                        s.sendall(b"GET /login HTTP/1.1\r\nHost: x\r\n")
                        held.append(s)
                    except OSError:
                        s.close()
            try:
                # The student, from an address of her own.
                student = Client(server.port, source="127.0.9.1")
                self.assertEqual(student.login("alice", pw["alice"])[0], 303)
                self.assertEqual(submit(student)[0], 303)
                # The attack's connections were cut at their head's deadline (10 s), however
                # they trickled: each is closed within a minute of its opening.
                open_ones = list(held)
                while open_ones and time.time() - opened < 60:
                    time.sleep(2)
                    still = []
                    for s in open_ones:
                        try:
                            s.sendall(b"X-Trickle: 1\r\n")
                            s.setblocking(False)
                            if s.recv(1, socket.MSG_PEEK) == b"":
                                continue
                        except BlockingIOError:
                            pass
                        except OSError:
                            continue
                        still.append(s)
                    open_ones = still
                self.assertEqual(open_ones, [])
            finally:
                for s in held:
                    s.close()
            self.assertTrue(server.process.poll() is None)

    def test_another_user_of_the_machine_neither_reads_nor_locks_a_class(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to act as another user")
        os.chmod(self.root, 0o755)
        course, pw = self.course()
        alice_dir = os.path.join(course, "classes", "alice")
        # A course made by an older version, with the umask's modes, and a scratch file a
        # killed server left: the server narrows the modes and removes it at its start.
        for d, dirs, files in os.walk(course):
            os.chmod(d, 0o755)
            for f in files:
                os.chmod(os.path.join(d, f), 0o644)
        with open(os.path.join(course, ".server", "plan-alice.csv"), "w") as f:
            f.write("cow,sire\n")
        as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        lock = os.path.join(alice_dir, ".kalvo-lock")
        take_lock = [sys.executable, "-c", "import fcntl, os, sys; fd = os.open(sys.argv[1], "
                     "os.O_RDONLY); fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)", lock]
        self.assertEqual(subprocess.run(as_nobody + take_lock, capture_output=True).returncode,
                         0, "the older course's lock can be taken by another user")
        with fixture.Server(course) as server:
            for d, dirs, files in os.walk(course):
                self.assertEqual(stat.S_IMODE(os.stat(d).st_mode), 0o700, d)
                for f in files:
                    self.assertEqual(stat.S_IMODE(os.stat(os.path.join(d, f)).st_mode), 0o600, f)
            self.assertEqual(os.listdir(os.path.join(course, ".server")), [])
            for what, args in (("read a class", ["cat", os.path.join(alice_dir, "PARAM.TXT")]),
                               ("list the classes", ["ls", os.path.join(course, "classes")]),
                               ("lock a class", take_lock),
                               ("read the database", ["cat", os.path.join(course, "course.db")])):
                with self.subTest(what=what):
                    r = subprocess.run(as_nobody + args, capture_output=True)
                    self.assertNotEqual(r.returncode, 0, what)
            # A submission made now, its commit, and the files of a run are the owner's alone.
            alice = Client(server.port)
            self.assertEqual(alice.login("alice", pw["alice"])[0], 303)
            self.assertEqual(submit(alice)[0], 303)
            for f in os.listdir(alice_dir):
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(alice_dir, f)).st_mode),
                                 0o600, f)
            # While a run holds her directory's lock, the refusal names no path of the server.
            with open(lock, "r+") as held:
                fcntl.flock(held, fcntl.LOCK_EX)
                status, body = submit(alice, "900002")
            self.assertEqual(status, 503)
            self.assertIn("not saved", body)
            self.assertNotIn(self.root, body)

    def test_a_unix_socket_for_the_proxy(self):
        course, pw = self.course()
        path = os.path.join(self.root, "kalvo.sock")
        with fixture.Server(course, "--behind-proxy", listen="unix:" + path):
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o660)
            s = socket.socket(socket.AF_UNIX)
            s.connect(path)
            s.sendall(b"GET /login HTTP/1.0\r\nX-Forwarded-For: 10.5.5.5\r\n\r\n")
            self.assertTrue(s.recv(100).startswith(b"HTTP/1.1 200"))
            s.close()
        self.assertFalse(os.path.exists(path))

    def test_an_older_password_hash_verifies_and_is_made_anew(self):
        course, pw = self.course()
        before = dict((login, h) for login, _, h in fixture.accounts(course))
        self.assertIn("m=8,", before["alice"])  # the tests' least cost
        env = dict(fixture.ENV)
        env.pop("KALVO_SERVER_ARGON2")
        with fixture.Server(course, env=env) as server:
            self.assertEqual(Client(server.port).login("alice", pw["alice"])[0], 303)
            self.assertEqual(Client(server.port).login("alice", pw["alice"])[0], 303)
        after = dict((login, h) for login, _, h in fixture.accounts(course))
        self.assertTrue(after["alice"].startswith("$argon2id$v=19$m=19456,t=2,p=1$"))
        self.assertEqual(after["bob"], before["bob"])

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
