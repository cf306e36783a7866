"""A year of the course in a real browser (headless Chromium through chromium-driver): a
student logs in, keeps the advice for most dams and changes a few, leaves one unmated (and
confirms), promotes a yearling and mates a dam to him, submits; the instructor advances the
year; the student sees the next year. The class directory ends byte for byte as matings --plan
with the same choices followed by kalvo leaves it."""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402


def browser(profile):
    options = webdriver.ChromeOptions()
    for a in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--disable-background-networking", "--disable-extensions", "--no-first-run",
              "--no-proxy-server", "--disable-sync", "--disable-default-apps",
              "--window-size=1200,900", f"--user-data-dir={profile}"):
        options.add_argument(a)
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


class Browser(unittest.TestCase):
    def setUp(self):
        self.root = fixture.scratch()
        self.course, self.pw = fixture.make_course(self.root, [("alice", "Alice"),
                                                               ("bob", "Bob")])
        self.dir = os.path.join(self.course, "classes", "alice")
        self.before = os.path.join(self.root, "alice-before")
        shutil.copytree(self.dir, self.before)
        self.server = fixture.Server(self.course)
        self.url = f"http://127.0.0.1:{self.server.port}"
        self.profile = tempfile.mkdtemp(prefix="kalvo-chromium-")
        self.b = browser(self.profile)
        self.b.set_page_load_timeout(30)

    def tearDown(self):
        self.b.quit()
        self.server.stop()
        shutil.rmtree(self.profile, ignore_errors=True)
        shutil.rmtree(self.root, ignore_errors=True)

    def log_in(self, login):
        self.b.get(self.url + "/login")
        self.b.find_element(By.ID, "login").send_keys(login)
        self.b.find_element(By.ID, "password").send_keys(self.pw[login])
        self.b.find_element(By.ID, "log-in").click()

    def log_out(self):
        self.b.find_element(By.CSS_SELECTOR, "form.logout button").click()
        WebDriverWait(self.b, 10).until(lambda b: "/login" in b.current_url)

    def test_a_year_in_the_browser(self):
        b = self.b
        self.log_in("alice")
        WebDriverWait(b, 10).until(lambda b: b.find_elements(By.TAG_NAME, "h1"))
        self.assertIn("after year 1", b.find_element(By.TAG_NAME, "h1").text)
        # The charts are drawn by the served scripts under the page's policy.
        WebDriverWait(b, 10).until(
            lambda b: b.find_elements(By.CSS_SELECTOR, "#dashboard svg circle"))

        b.get(self.url + "/matings")
        selects = b.find_elements(By.CSS_SELECTOR, "select.sire")
        self.assertGreater(len(selects), 10)
        unmated = b.find_element(By.ID, "unmated")
        self.assertEqual(unmated.text, "0")  # the advice mates every dam
        promote = Select(b.find_element(By.ID, "promote"))
        yearling = promote.options[1].get_attribute("value")
        promote.select_by_index(1)
        promoted_id = str(900001 + 1000 * 1)  # run 2's promoted AI sire
        # Three dams to other sires, one to the promoted bull, one left unmated.
        offered = b.execute_script(
            "return Array.from(arguments[0].options).map(o => o.value)", selects[0])
        for i in range(3):
            s = Select(selects[i])
            current = s.first_selected_option.get_attribute("value")
            other = [v for v in offered if v not in ("", current, promoted_id)][i]
            s.select_by_value(other)
        Select(selects[3]).select_by_value(promoted_id)
        Select(selects[4]).select_by_value("")
        self.assertEqual(unmated.text, "1")
        # "Mate all remaining dams to" fills the unmated dam; she is then left out again.
        b.find_element(By.ID, "mate-all").click()
        self.assertEqual(unmated.text, "0")
        Select(selects[4]).select_by_value("")
        self.assertEqual(unmated.text, "1")
        choices = b.execute_script("return Array.from(document.querySelectorAll("
                                   "'select.sire')).map(s => [s.name.slice(5), s.value])")
        b.find_element(By.ID, "submit").click()
        WebDriverWait(b, 10).until(lambda b: b.switch_to.alert)
        self.assertIn("1 dam is left unmated", b.switch_to.alert.text)
        b.switch_to.alert.accept()
        WebDriverWait(b, 10).until(lambda b: b.find_elements(By.ID, "notice"))
        self.assertIn("saved", b.find_element(By.ID, "notice").text)
        self.log_out()

        self.log_in("instructor")
        WebDriverWait(b, 10).until(lambda b: b.find_elements(By.ID, "advance"))
        b.find_element(By.ID, "advance").click()
        WebDriverWait(b, 10).until(lambda b: b.switch_to.alert)
        b.switch_to.alert.accept()
        deadline = time.time() + 60
        while time.time() < deadline:
            state = b.find_elements(By.ID, "advance-state")
            if state and state[0].text.startswith("done"):
                break
            time.sleep(0.5)
            b.get(self.url + "/instructor/advance")
        self.assertEqual(b.find_element(By.ID, "advance-state").text, "done 2 of 2")
        self.log_out()

        self.log_in("alice")
        WebDriverWait(b, 10).until(lambda b: b.find_elements(By.TAG_NAME, "h1"))
        self.assertIn("after year 2", b.find_element(By.TAG_NAME, "h1").text)

        reference = os.path.join(self.root, "reference")
        fixture.reference_year(self.before, reference, choices, promote=yearling)
        self.assertEqual(fixture.same_tree(reference, self.dir), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
