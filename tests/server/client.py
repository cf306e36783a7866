"""A small HTTP client for the server tests: one cookie jar per user, forms posted as a
browser posts them, the CSRF token taken from the page. Loopback only, no proxy."""
import http.client
import re
import urllib.parse
import uuid


class Client:
    """`source`: the loopback address the client connects from (127.0.0.1 unless given), so
    that a test can stand for several addresses."""

    def __init__(self, port, host="127.0.0.1", source=None, headers=None, timeout=60):
        self.host, self.port, self.source, self.timeout = host, port, source, timeout
        self.headers = dict(headers or {})  # sent with every request (a proxy's, say)
        self.cookies = {}

    def request(self, method, path, body=None, headers=None, raw_body=False):
        h = dict(self.headers, **(headers or {}))
        if self.cookies:
            h["Cookie"] = "; ".join(f"{k}={v}" for k, v in self.cookies.items())
        conn = http.client.HTTPConnection(
            self.host, self.port, timeout=self.timeout,
            source_address=(self.source, 0) if self.source else None)
        try:
            try:
                conn.request(method, path, body=body, headers=h)
            except (BrokenPipeError, ConnectionResetError):
                pass  # refused before the whole body was sent: the answer is still there
            r = conn.getresponse()
            data = r.read()
        finally:
            conn.close()
        for k, v in r.getheaders():
            if k.lower() == "set-cookie":
                name, value = v.split(";", 1)[0].split("=", 1)
                if "Max-Age=0" in v:
                    self.cookies.pop(name, None)
                else:
                    self.cookies[name] = value
        return r.status, dict((k.lower(), v) for k, v in r.getheaders()), data.decode("utf-8", "replace")

    def get(self, path):
        return self.request("GET", path)

    def post(self, path, fields):
        body = urllib.parse.urlencode(fields)
        return self.request("POST", path, body,
                            {"Content-Type": "application/x-www-form-urlencoded"})

    def post_multipart(self, path, fields, files):
        boundary = uuid.uuid4().hex
        parts = []
        for k, v in fields.items():
            parts.append(f'--{boundary}\r\nContent-Disposition: form-data; name="{k}"\r\n\r\n{v}\r\n')
        for k, (name, content) in files.items():
            parts.append(f'--{boundary}\r\nContent-Disposition: form-data; name="{k}"; '
                         f'filename="{name}"\r\nContent-Type: text/csv\r\n\r\n{content}\r\n')
        body = "".join(parts) + f"--{boundary}--\r\n"
        return self.request("POST", path, body.encode(),
                            {"Content-Type": f"multipart/form-data; boundary={boundary}"})

    @staticmethod
    def csrf(page):
        m = re.search(r'name="csrf" value="([0-9a-f]{64})"', page)
        return m.group(1) if m else ""

    def login(self, login, password):
        status, _, page = self.get("/login")
        token = self.csrf(page)
        return self.post("/login", {"csrf": token, "login": login, "password": password})
