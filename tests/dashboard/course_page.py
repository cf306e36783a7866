"""Drives a dashboard page in headless Chromium (chromium-driver, python3-selenium) as an
instructor would: loads it, clicks the ranking row of one student, then a heading of the ranking.
Prints JSON: the DOM as loaded, the DOM after the click on the row, the students in table order
after the click on the heading, and the page's console messages.

Usage: course_page.py PAGE STUDENT COLUMN
"""
import json
import sys

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By


def main():
    page, student, column = sys.argv[1:4]
    options = Options()
    for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync"):
        options.add_argument(arg)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.get("file://" + page)
        dom = "return document.documentElement.outerHTML"
        loaded = driver.execute_script(dom)

        def click(selector):
            element = driver.find_element(By.CSS_SELECTOR, selector)
            driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
            element.click()

        click('table.ranking tr[data-student="%s"]' % student)
        chosen = driver.execute_script(dom)
        click('table.ranking th[data-sort="%s"]' % column)
        order = driver.execute_script(
            "return Array.from(document.querySelectorAll('table.ranking tr.student'))"
            ".map(function (r) { return r.getAttribute('data-student'); })")
        console = [entry["message"] for entry in driver.get_log("browser")]
    finally:
        driver.quit()
    json.dump({"loaded": loaded, "chosen": chosen, "order": order, "console": console},
              sys.stdout)


if __name__ == "__main__":
    main()
