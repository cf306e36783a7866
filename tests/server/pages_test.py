"""Every page as a student and the instructor use it, in one headless Chromium on a course made
from the example class: a refused submission comes back with every choice kept and corrected
without retyping; the plan's summary against kalvo-advice's own plan; an uploaded plan that
leaves dams unmated asks first; a whole submission by keyboard with a visible focus; at 390 px
no page scrolls sideways; axe-core finds no WCAG 2.1 A or AA violation on any page; and, last,
a form from the year before is refused as such once the year has moved on."""
import csv
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402
from browser_test import browser  # noqa: E402
from client import Client  # noqa: E402

from selenium.common.exceptions import NoAlertPresentException  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support import expected_conditions  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

# axe-core, installed by tools/setup.sh (or named by KALVO_AXE).
AXE = os.environ.get("KALVO_AXE") or os.path.join(
    fixture.SOURCE, "build-tools", "axe-core", "node_modules", "axe-core", "axe.min.js")
WCAG = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]
WAIT = 120  # the longest a page may take on a loaded machine; each wait ends when it is there


class Pages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(AXE):
            raise RuntimeError(f"axe-core is missing at {AXE}: run bash tools/setup.sh")
        with open(AXE) as f:
            cls.axe = f.read()
        cls.root = fixture.scratch()
        cls.course, cls.pw = fixture.make_course(
            cls.root, [("alice", "Alice Ångström-Lindqvist"), ("bob", "Bob")])
        cls.server = fixture.Server(cls.course)
        cls.url = f"http://127.0.0.1:{cls.server.port}"
        cls.profile = tempfile.mkdtemp(prefix="kalvo-chromium-")
        cls.b = browser(cls.profile)
        cls.b.set_page_load_timeout(WAIT)
        cls.b.set_script_timeout(180)
        cls.who = None

    @classmethod
    def tearDownClass(cls):
        cls.b.quit()
        cls.server.stop()
        shutil.rmtree(cls.profile, ignore_errors=True)
        shutil.rmtree(cls.root, ignore_errors=True)

    def as_user(self, login):
        b = self.b
        if self.who == login:
            return
        b.delete_all_cookies()
        b.get(self.url + "/login")
        b.find_element(By.ID, "login").send_keys(login)
        b.find_element(By.ID, "password").send_keys(self.pw[login])
        b.find_element(By.ID, "log-in").click()
        WebDriverWait(b, WAIT).until(lambda b: "/login" not in b.current_url)
        type(self).who = login

    def open(self, path):
        self.b.get(self.url + path)
        WebDriverWait(self.b, WAIT).until(
            lambda b: b.execute_script("return document.readyState") == "complete")

    def values(self):
        return self.b.execute_script("return Array.from(document.querySelectorAll("
                                     "'select.sire')).map(s => [s.name.slice(5), s.value])")

    def alert_text(self, accept):
        # The upload's confirmation comes after its file is read: wait for it to open.
        alert = WebDriverWait(self.b, WAIT).until(expected_conditions.alert_is_present())
        text = alert.text
        alert.accept() if accept else alert.dismiss()
        return text

    def no_alert(self):
        try:
            self.b.switch_to.alert.accept()
            return False
        except NoAlertPresentException:
            return True

    def pages(self):
        """Every page of the route table that a GET without parameters shows to the user."""
        access = "instructor" if self.who == "instructor" else "student"
        paths = [path for method, path, who in fixture.routes()
                 if method == "GET" and who == access and "." not in path
                 and "file" not in path]
        # A student's page of the instructor's, by her login.
        return [p + "?login=alice" if p == "/instructor/student" else p for p in paths]

    def test_1_refused_submission_keeps_every_choice(self):
        b = self.b
        self.as_user("alice")
        self.open("/matings")
        selects = b.find_elements(By.CSS_SELECTOR, "select.sire")
        options = b.execute_script("return Array.from(arguments[0].options).map("
                                   "o => [o.value, o.disabled])", selects[0])
        offered = [v for v, disabled in options if v and not disabled]
        promoted = [v for v, disabled in options if disabled]
        self.assertEqual(len(promoted), 1, "the promoted bull is offered only with a promotion")
        for i in range(3):
            Select(selects[i]).select_by_value(offered[-1 - i])
        # A form sent without its script (the option enabled by hand): the promoted bull's ID
        # with no yearling promoted.
        dam = selects[3].get_attribute("name")[5:]
        b.execute_script("arguments[0].querySelector('option[value=\"' + arguments[1] + '\"]')"
                         ".disabled = false; arguments[0].value = arguments[1];",
                         selects[3], promoted[0])
        typed = self.values()
        b.find_element(By.ID, "submit").click()
        self.no_alert()
        WebDriverWait(b, WAIT).until(lambda b: b.find_elements(By.ID, "kept"))
        row = b.find_element(By.ID, "dam-" + dam)
        self.assertIn("fault", row.get_attribute("class"))
        self.assertIn(f"Dam {dam}: sire {promoted[0]} is the yearling to be promoted",
                      row.find_element(By.CLASS_NAME, "fault-text").text)
        # Every choice is in place, the faulty one too (disabled again by the script: empty).
        after = dict(self.values())
        for d, s in typed:
            self.assertEqual(after[d], "" if d == dam else s, d)
        # Corrected without retyping: only the faulty dam is chosen again.
        Select(b.find_element(By.ID, "sire-" + dam)).select_by_value(offered[0])
        b.find_element(By.ID, "submit").click()
        self.no_alert()
        WebDriverWait(b, WAIT).until(lambda b: b.find_elements(By.ID, "notice"))
        saved = dict(self.values())
        for d, s in typed:
            self.assertEqual(saved[d], offered[0] if d == dam else s, d)

    def test_2_summary_against_the_advice(self):
        b = self.b
        self.as_user("bob")
        self.open("/matings")
        plan = fixture.advice_plan(os.path.join(self.course, "classes", "bob"), self.root)
        with open(plan, newline="") as f:
            rows = [r for r in csv.DictReader(f) if r["sire"]]
        milk = [float(r["pta_milk"]) for r in rows]
        f = [float(r["calf_f"]) for r in rows]
        shares = {}
        for r in rows:
            shares[r["sire"]] = shares.get(r["sire"], 0) + 1

        def figure(id):
            return float(b.find_element(By.ID, id).text.rstrip("%"))
        for who in ("", "advice-"):  # nothing submitted: the student's plan is the advice's
            self.assertEqual(int(figure(who + "mated")), len(rows))
            self.assertAlmostEqual(figure(who + "mean-pta"), sum(milk) / len(milk), delta=0.55)
            self.assertAlmostEqual(figure(who + "mean-f"), 100 * sum(f) / len(f), delta=0.006)
            self.assertAlmostEqual(figure(who + "max-f"), 100 * max(f), delta=0.006)
        for sire, n in shares.items():
            cells = b.find_elements(By.CSS_SELECTOR, f'#shares tr[data-sire="{sire}"] td')
            self.assertEqual([c.text for c in cells], [str(n), str(n)], sire)
        # The sires by PTA milk, best first, the advice's sire marked.
        first = Select(b.find_elements(By.CSS_SELECTOR, "select.sire")[0])
        ptas = [float(o.text.split(" \u00b7 PTA ")[1].split(" ")[0]) for o in first.options
                if " \u00b7 PTA " in o.text]
        self.assertEqual(ptas, sorted(ptas, reverse=True))
        self.assertIn("\u2605 advice", first.first_selected_option.text)
        # A dam left unmated: her row marked, the summary moved by her calf.
        s0 = b.find_elements(By.CSS_SELECTOR, "select.sire")[0]
        dam = s0.get_attribute("name")[5:]
        gone = [r for r in rows if r["cow"] == dam][0]
        Select(s0).select_by_value("")
        row = b.find_element(By.ID, "dam-" + dam)
        self.assertIn("unmated", row.get_attribute("class"))
        self.assertEqual(row.find_element(By.CLASS_NAME, "mark").text, "unmated")
        rest = [m for m in milk]
        rest.remove(float(gone["pta_milk"]))
        self.assertEqual(int(figure("mated")), len(rows) - 1)
        self.assertAlmostEqual(figure("mean-pta"), sum(rest) / len(rest), delta=0.55)
        self.assertEqual(b.find_element(By.ID, "unmated").text, "1")

    def test_3_upload_with_unmated_dams_asks_first(self):
        b = self.b
        self.as_user("bob")
        self.open("/matings")
        dams = [d for d, s in self.values()]
        plan = os.path.join(self.root, "bob-plan.csv")
        with open(plan, "w") as f:
            f.write("cow,sire\n" + "".join(f"{d},{s}\n" for d, s in self.values()[2:]))
        b.find_element(By.ID, "plan-file").send_keys(plan)
        b.find_element(By.CSS_SELECTOR, "#upload button[type=submit]").click()
        self.assertIn("2 dams are left unmated", self.alert_text(accept=False))
        self.assertFalse(b.find_elements(By.ID, "notice"))  # nothing sent
        b.find_element(By.CSS_SELECTOR, "#upload button[type=submit]").click()
        self.alert_text(accept=True)
        WebDriverWait(b, WAIT).until(lambda b: b.find_elements(By.ID, "notice"))
        saved = dict(self.values())
        self.assertEqual([saved[d] for d in dams[:2]], ["", ""])

    def tab(self, times=1):
        """Tab pressed `times` times; returns the focused element's id and class."""
        ActionChains(self.b).send_keys(Keys.TAB * times).perform()
        return self.b.execute_script("var e = document.activeElement; return [e.id, e.className]")

    def test_4_keyboard_only_submission(self):
        b = self.b
        self.as_user("alice")
        self.open("/matings")
        before = dict(self.values())
        focused = None
        for _ in range(60):
            focused = self.tab()
            if focused[1] == "sire":
                break
        self.assertEqual(focused[1], "sire", "the first dam's sire is reached by Tab")
        first = b.switch_to.active_element
        style = b.execute_script("var s = getComputedStyle(arguments[0]); "
                                 "return [s.outlineStyle, parseFloat(s.outlineWidth)]", first)
        self.assertEqual(style[0], "solid")
        self.assertGreaterEqual(style[1], 2)
        dam = first.get_attribute("name")[5:]
        first.send_keys(Keys.ARROW_DOWN)
        if first.get_attribute("value") == before[dam]:  # the last sire on offer
            first.send_keys(Keys.ARROW_UP)
        chosen = first.get_attribute("value")
        self.assertNotEqual(chosen, before[dam])
        self.assertEqual(b.find_element(By.CSS_SELECTOR, f"#dam-{dam} .mark").text, "changed")
        # On past every other dam, "mate all" and the summary's link to the submit button, and
        # Enter.
        focused = self.tab(len(before) - 1 + 3)
        for _ in range(5):
            if focused[0] == "submit":
                break
            focused = self.tab()
        self.assertEqual(focused[0], "submit")
        b.switch_to.active_element.send_keys(Keys.ENTER)
        WebDriverWait(b, WAIT).until(lambda b: b.find_elements(By.ID, "notice"))
        self.assertEqual(dict(self.values())[dam], chosen)

    def test_5_phone_and_axe_on_every_page(self):
        b = self.b
        problems = []
        for login in ("alice", "instructor"):
            self.as_user(login)
            paths = self.pages()
            self.assertGreater(len(paths), 2, login)
            for phone in (False, True):
                if phone:
                    b.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
                for path in paths:
                    self.open(path)
                    if b.execute_script("return document.contentType") != "text/html":
                        continue  # a gate's 404 (the ranking while it is closed)
                    if phone:
                        wide = b.execute_script(
                            "return [document.documentElement.scrollWidth, window.innerWidth]")
                        if wide[0] > wide[1]:
                            problems.append(f"{login} {path} at 390 px: {wide[0]} px wide")
                    else:
                        problems += self.axe_check(f"{login} {path}")
                b.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        # The pages of a refusal: the matings with a fault and the students' confirmation.
        self.as_user("instructor")
        self.open("/instructor/students")
        b.find_element(By.ID, "new-login").send_keys("Not A Login")
        b.find_element(By.ID, "new-name").send_keys("Carol")
        b.find_element(By.ID, "add").click()
        WebDriverWait(b, WAIT).until(lambda b: b.find_elements(By.ID, "error"))
        self.assertEqual(b.find_element(By.ID, "new-login").get_attribute("value"), "Not A Login")
        self.assertEqual(b.find_element(By.ID, "new-name").get_attribute("value"), "Carol")
        problems += self.axe_check("the students' refusal")
        self.assertEqual(problems, [])
        # The check sees a fault: a field without a label.
        b.execute_script("document.querySelector('main').appendChild("
                         "document.createElement('input'))")
        self.assertTrue([p for p in self.axe_check("a field added") if ": label: " in p])

    def axe_check(self, where):
        """axe-core's WCAG 2.1 A and AA rules on the page, a long table's body on its first
        rows (slow on the reports' thousands of cells; the rows after them are written by the
        same code with the same classes)."""
        b = self.b
        b.execute_script(self.axe)
        result = b.execute_async_script(
            "var done = arguments[arguments.length - 1];"
            "axe.run({include: [document], exclude: [['tbody tr:nth-child(n+9)']]},"
            "  {runOnly: {type: 'tag', values: arguments[0]}, resultTypes: ['violations']})"
            ".then(function (r) { done(r.violations.map(function (v) {"
            "  return v.id + ': ' + v.help + ' at ' + v.nodes.slice(0, 3).map("
            "    function (n) { return n.target.join(' '); }).join(', '); })); })"
            ".catch(function (e) { done(['axe failed: ' + e]); });", WCAG)
        return [f"{where}: {v}" for v in result]

    def test_6_a_form_of_last_year_is_refused(self):
        b = self.b
        self.as_user("bob")
        self.open("/matings")
        year = int(b.find_element(By.CSS_SELECTOR, "#matings input[name=year]")
                   .get_attribute("value"))
        # The instructor advances the year while bob's page is open.
        c = Client(self.server.port)
        c.login("instructor", self.pw["instructor"])
        status, _, page = c.get("/instructor")
        c.post("/instructor/advance", {"csrf": Client.csrf(page)})
        deadline = time.time() + 120
        while time.time() < deadline and not c.get("/instructor/advance?text")[2].startswith(
                "done"):
            time.sleep(0.5)
        b.find_element(By.ID, "submit").click()
        self.no_alert()
        WebDriverWait(b, WAIT).until(lambda b: b.find_elements(By.ID, "error"))
        self.assertIn(f"made for the matings of year {year};",
                      b.find_element(By.ID, "error").text)
        self.assertIn(f"Matings for year {year + 1}", b.find_element(By.TAG_NAME, "h1").text)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
