#!/usr/bin/env python3
"""The page behind the dialog's link, as a browser shows it:
    page_test.py SITE-DIR OUT.png

Serves SITE-DIR (docs/site, the web root as published) on 127.0.0.1, opens
/notes/lcd/dead_pixels/ in headless Chromium driven over its DevTools pipe, and checks that:
- the page itself forbids every load from elsewhere (its Content-Security-Policy) and has no
  script at all;
- the browser requested nothing but the page (no stylesheet, font, image, icon or tracker) and
  reported no error or blocked load;
- it is the Russian page with its sections, and fits a narrow window without a side scroll.
Saves a screenshot of the whole page to OUT.png. Chromium comes from PATH or $PV_CHROMIUM.
"""
import base64
import functools
import html.parser
import http.server
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

PAGE = "/notes/lcd/dead_pixels/"
TIMEOUT = 60  # seconds for the browser to start and load the page
SECTIONS = ["Какие бывают дефекты", "Как проверять программой Pixelvista",
            "Шахматное поле и аналоговое подключение (D-sub)",
            "Сколько дефектов допускает стандарт", "Что делать, если дефект найден"]


class TestFailure(Exception):
    pass


class PageParser(html.parser.HTMLParser):
    """What the HTML asks the browser to load, and its policy."""

    def __init__(self):
        super().__init__()
        self.csp = None
        self.lang = None
        self.scripts = 0
        self.loads = []  # (tag, attribute, value) of everything a browser would fetch

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "html":
            self.lang = a.get("lang")
        if tag == "meta" and (a.get("http-equiv") or "").lower() == "content-security-policy":
            self.csp = a.get("content")
        if tag == "script":
            self.scripts += 1
        for name in ("src", "srcset", "poster", "data", "background"):
            if name in a:
                self.loads.append((tag, name, a[name]))
        if tag == "link" and "href" in a:
            self.loads.append((tag, "href", a["href"]))
        for name, value in attrs:
            if name.startswith("on"):
                self.scripts += 1  # an inline handler is a script too


def check_html(text):
    p = PageParser()
    p.feed(text)
    if p.lang != "ru":
        raise TestFailure("<html lang> is %r, not 'ru'" % p.lang)
    if p.scripts:
        raise TestFailure("the page has %d script(s) or handler(s)" % p.scripts)
    if not p.csp:
        raise TestFailure("no Content-Security-Policy in the page")
    policy = {d.split()[0]: d.split()[1:] for d in p.csp.split(";") if d.strip()}
    if policy.get("default-src") != ["'none'"]:
        raise TestFailure("the policy's default-src is not 'none': %s" % p.csp)
    for directive, sources in policy.items():
        for source in sources:
            if source not in ("'none'", "'self'", "'unsafe-inline'", "data:"):
                raise TestFailure("the policy allows %s for %s" % (source, directive))
    for tag, name, value in p.loads:
        if not value.startswith("data:"):
            raise TestFailure("<%s %s=%r> loads a file" % (tag, name, value))
    if "url(" in text and "url(data:" not in text.replace(" ", ""):
        raise TestFailure("the style loads something with url()")


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class DevTools:
    """Chromium with --remote-debugging-pipe: NUL-terminated JSON on its fds 3 and 4."""

    def __init__(self, chromium, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        args = [chromium, "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-extensions", "--user-data-dir=" + profile, "--remote-debugging-pipe",
                # containers often have a small /dev/shm, too small for Chromium's shared memory
                "--disable-dev-shm-usage",
                "--window-size=800,600", "about:blank"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium refuses to run as root with its sandbox

        def fds():
            # by way of fresh numbers, so neither end lands on the other's place
            r, w = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        self.process = subprocess.Popen(args, preexec_fn=fds, pass_fds=(3, 4),
                                        stdout=subprocess.DEVNULL, stderr=open(os.path.join(profile, "stderr.log"), "w"))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def close(self):
        for fd in (self.to_browser, self.from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def _read(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TestFailure("Chromium did not answer within %d s" % TIMEOUT)
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if ready:
                chunk = os.read(self.from_browser, 65536)
                if not chunk:
                    raise TestFailure("Chromium closed its DevTools pipe (exit code %s)" % self.process.poll())
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + TIMEOUT
        while True:
            reply = self._read(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise TestFailure("%s: %s" % (method, reply["error"]))
                return reply["result"]
            self.events.append(reply)

    def wait_for(self, method):
        deadline = time.monotonic() + TIMEOUT
        for e in self.events:
            if e.get("method") == method:
                return e
        while True:
            e = self._read(deadline)
            self.events.append(e)
            if e.get("method") == method:
                return e


def run(site, out_png):
    with open(os.path.join(site, PAGE.strip("/"), "index.html"), encoding="utf-8") as f:
        check_html(f.read())

    chromium = os.environ.get("PV_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        raise TestFailure("no chromium on PATH (scripts/install-deps.sh installs it)")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = "http://127.0.0.1:%d" % server.server_address[1]
    profile = tempfile.mkdtemp(prefix="pv-chromium-")
    browser = DevTools(chromium, profile)
    try:
        target = browser.call("Target.createTarget", url="about:blank")["targetId"]
        session = browser.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        for domain in ("Page", "Network", "Log", "Runtime"):
            browser.call(domain + ".enable", session)
        browser.call("Page.navigate", session, url=origin + PAGE)
        browser.wait_for("Page.loadEventFired")

        requested = [e["params"]["request"]["url"] for e in browser.events
                     if e.get("method") == "Network.requestWillBeSent" and e.get("sessionId") == session]
        failures = []
        others = [u for u in requested if u != origin + PAGE and not u.startswith("data:")]
        if others or origin + PAGE not in requested:
            failures.append("the browser requested %s, not just the page" % requested)
        for e in browser.events:
            if e.get("method") == "Log.entryAdded" and e["params"]["entry"]["level"] in ("error", "warning"):
                failures.append("browser log: %s" % e["params"]["entry"]["text"])
            if e.get("method") == "Runtime.exceptionThrown":
                failures.append("exception: %s" % e["params"]["exceptionDetails"].get("text"))

        def evaluate(expression):
            return browser.call("Runtime.evaluate", session, expression=expression,
                                returnByValue=True)["result"].get("value")

        headings = evaluate("[...document.querySelectorAll('h2')].map(h => h.textContent.trim())")
        if headings != SECTIONS:
            failures.append("sections are %s" % headings)
        if evaluate("document.scripts.length") != 0:
            failures.append("the page has scripts")
        text = evaluate("document.body.innerText")
        for needle in ("ISO 9241-307", "Esc", "частот", "фаз", "Вперед"):
            if needle not in text:
                failures.append("the text does not mention %r" % needle)
        if evaluate("document.documentElement.scrollWidth > document.documentElement.clientWidth"):
            failures.append("the page scrolls sideways in an 800-pixel window")

        height = evaluate("Math.ceil(document.documentElement.scrollHeight)")
        shot = browser.call("Page.captureScreenshot", session, format="png", captureBeyondViewport=True,
                            clip={"x": 0, "y": 0, "width": 800, "height": height, "scale": 1})
        with open(out_png, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        print("page: %d request(s): %s; %d sections; screenshot 800 x %d: %s"
              % (len(requested), ", ".join(requested), len(headings or []), height, out_png))
        if failures:
            raise TestFailure("; ".join(failures))
    finally:
        browser.close()
        server.shutdown()
        server.server_close()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: page_test.py SITE-DIR OUT.png")
    try:
        run(sys.argv[1], sys.argv[2])
    except TestFailure as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        return 1
    print("page: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
