"""The course server's pages in headless Chromium on a slow machine: the CPU slowed 4 times
through the DevTools protocol (Emulation.setCPUThrottlingRate). Two courses are made from the
example class: 40 students brought to year 10 by `kalvo-server advance`, whose course dashboard
the instructor opens, and one student with 100 dams and 100 AI sires, who opens her matings
page. A page counts as drawn, or usable, at the end of its load event: its scripts (the
dashboard's charts, the matings form's marks and summary) have run by then. Prints the median
and the slowest of REPEAT loads of each page, after one load to warm up.

Usage: python3 bench/browser_bench.py [BUILD] [REPEAT]   (BUILD: build/, REPEAT: 5)"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "server"))
import fixture  # noqa: E402
from browser_test import browser  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

REPEAT = int(sys.argv[2]) if len(sys.argv) > 2 else 5


def param(root, name, sires, cows, heifers):
    """The example's PARAM.TXT with `sires` AI sires and herds of `cows` cows and `heifers`
    heifers."""
    with open(fixture.PARAM, newline="") as f:
        lines = f.read().replace("\r\n", "\n").split("\n")
    daughters = lines[29].split()[1]
    lines[29] = f"        {sires}        {daughters}"
    lines[30] = f"          {cows}          {heifers}"
    path = os.path.join(root, name)
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines))
    return path


def timed_loads(b, url, ready):
    """The load event's end of REPEAT loads of `url` (ms), each checked by `ready`."""
    times = []
    for i in range(REPEAT + 1):
        b.get(url)
        WebDriverWait(b, 120).until(ready)
        end = b.execute_script(
            "return performance.getEntriesByType('navigation')[0].loadEventEnd")
        if i > 0:
            times.append(end)
    return times


def log_in(b, url, login, password):
    b.delete_all_cookies()
    b.get(url + "/login")
    b.find_element(By.ID, "login").send_keys(login)
    b.find_element(By.ID, "password").send_keys(password)
    b.find_element(By.ID, "log-in").click()
    WebDriverWait(b, 30).until(lambda b: "/login" not in b.current_url)


def report(what, times):
    print(f"{what}: median {statistics.median(times):.0f} ms, slowest {max(times):.0f} ms "
          f"({len(times)} loads, CPU slowed 4x)")


def main():
    root = fixture.scratch()
    profile = tempfile.mkdtemp(prefix="kalvo-chromium-")
    try:
        big, pw = fixture.make_course(os.path.join(root), [(f"s{i:02}", f"Student {i}")
                                                          for i in range(40)])
        for _ in range(9):
            subprocess.run([fixture.SERVER, "advance", big], check=True, env=fixture.ENV,
                           stdout=subprocess.DEVNULL)
        wide_root = os.path.join(root, "wide")
        os.mkdir(wide_root)
        wide, wide_pw = fixture.make_course(wide_root, [("ann", "Ann")],
                                            param=param(root, "WIDE.TXT", 100, 86, 20))
        b = browser(profile)
        b.set_page_load_timeout(300)
        b.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
        with fixture.Server(big) as s:
            url = f"http://127.0.0.1:{s.port}"
            log_in(b, url, "instructor", pw["instructor"])
            times = timed_loads(b, url + "/instructor/dashboard", lambda b: b.find_elements(
                By.CSS_SELECTOR, "#dashboard svg circle"))
            students = len(b.find_elements(By.CSS_SELECTOR, "table.ranking tr.student"))
            report(f"course dashboard, {students} students, 10 years", times)
        with fixture.Server(wide) as s:
            url = f"http://127.0.0.1:{s.port}"
            log_in(b, url, "ann", wide_pw["ann"])
            times = timed_loads(b, url + "/matings", lambda b: b.find_element(
                By.ID, "mated").text != "")
            dams = len(b.find_elements(By.CSS_SELECTOR, "select.sire"))
            sires = b.execute_script("return JSON.parse(document.getElementById("
                                     "'matings-data').textContent).sires.length")
            size = b.execute_script("return document.documentElement.outerHTML.length")
            report(f"matings page, {dams} dams x {sires} AI sires ({size} characters)", times)
        b.quit()
    finally:
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
