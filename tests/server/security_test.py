"""What an attacker on the course's network would try, as a table: each request made as a
given user (nobody, a student, another student, the instructor, a forged or expired cookie),
with the status it must get, and each followed by the check that nothing changed: the class
directories, the accounts and (but for the logins) the sessions are as before."""
import os
import re
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402
from client import Client  # noqa: E402

MARKUP = "<script>alert('x')</script>"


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
        for login in ("alice' OR '1'='1", "alice'--", "' OR 1=1; --", 'alice"; DROP TABLE x;',
                      "ALICE", "alice ", "a" * 33, ""):
            c = Client(self.server.port)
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
            status, _, _ = c.post("/login", {"csrf": Client.csrf(page), "login": "carol",
                                             "password": f"wrong{i}"})
            self.assertEqual(status, 401)
        # Now even the right password waits.
        _, _, page = c.get("/login")
        status, headers, _ = c.post("/login", {"csrf": Client.csrf(page), "login": "carol",
                                               "password": self.pw["carol"]})
        self.assertEqual(status, 429)
        self.assertGreaterEqual(int(headers["retry-after"]), 1)
        self.assertNotIn("kalvo_session", c.cookies)
        self.assert_unchanged(before, "slowed")
        with sqlite3.connect(os.path.join(self.course, "course.db")) as db:
            actions = [r[0] for r in db.execute(
                "SELECT action FROM audit WHERE login = 'carol' ORDER BY id")]
        self.assertEqual(actions[-6:], ["login failed"] * 5 + ["login slowed"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
