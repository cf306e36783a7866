"""Load, bounded and on loopback: 200 students log in and submit their matings at once. Every
submission that the server acknowledged (303) is on disk, as the student chose it.

The students are as patient as people at a browser, and as patient under the sanitizers, which
make every page several times slower: an answer may take minutes, a "busy" (503) is tried again
after its Retry-After, and a connection the machine drops is opened again; the same form sent
twice leaves the same files. What the test asks is that every student gets in and every
submission is on disk, never how soon."""
import http.client
import os
import re
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402
from client import Client  # noqa: E402

STUDENTS = 200


def read_matings(path):
    """MATINGS.TXT as {cow: bull} for herd 1."""
    out = {}
    with open(path) as f:
        next(f)
        for line in f:
            herd, bull, cow = (int(x) for x in line.split())
            if herd == 0:
                break
            out[cow] = bull
    return out


def patient(request):
    """`request`() until it is answered with anything but 503, waiting as Retry-After says, and
    opening the connection again when the machine drops it (at most 20 tries)."""
    for attempt in range(20):
        try:
            status, headers, body = request()
        except (ConnectionError, http.client.RemoteDisconnected):
            time.sleep(1)
            continue
        if status != 503:
            return status, headers, body
        time.sleep(int(headers.get("retry-after", "1")))
    return status, headers, body


class Load(unittest.TestCase):
    def test_two_hundred_students_at_once(self):
        root = fixture.scratch()
        logins = [f"s{i:03d}" for i in range(1, STUDENTS + 1)]
        # Two herds of 20: the server's load, not the size of each class, is what is tested.
        course, pw = fixture.make_course(root, [(x, x.upper()) for x in logins],
                                         param=fixture.small_param(root))
        server = fixture.Server(course, "--per-address", str(STUDENTS + 56))
        start = threading.Barrier(STUDENTS)
        results = {}

        def student(i, login):
            c = Client(server.port, timeout=600)
            _, _, page = patient(lambda: c.get("/login"))
            start.wait()
            forms = [page]  # a try after the first loads the form again: its own was used

            def log_in():
                if not forms:
                    forms.append(c.get("/login")[2])
                return c.post("/login", {"csrf": Client.csrf(forms.pop()), "login": login,
                                         "password": pw[login]})

            status, _, _ = patient(log_in)
            if status != 303:
                results[login] = ("login", status, None)
                return
            _, _, page = patient(lambda: c.get("/matings"))
            fields = {"csrf": Client.csrf(page)}
            for n, (dam, options) in enumerate(re.findall(
                    r'name="sire-(\d+)">(.*?)</select>', page)):
                chosen = re.search(r'value="(\d*)" selected', options)
                value = chosen.group(1) if chosen else ""
                # Each student departs from the advice in her own way.
                if n == i % 7:
                    value = ""
                elif n == 10 + i % 5:
                    value = "900003"
                fields[f"sire-{dam}"] = value
            status, headers, _ = patient(lambda: c.post("/matings", fields))
            results[login] = ("submit", status, fields)

        threads = [threading.Thread(target=student, args=(i, x)) for i, x in enumerate(logins)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        server.stop()
        for login in logins:
            step, status, fields = results[login]
            self.assertEqual((step, status), ("submit", 303), login)
            expected = {int(k[5:]): int(v) for k, v in fields.items()
                        if k.startswith("sire-") and v}
            got = read_matings(os.path.join(course, "classes", login, "MATINGS.TXT"))
            self.assertEqual(got, expected, login)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
