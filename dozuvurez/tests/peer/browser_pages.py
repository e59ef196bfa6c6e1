#!/usr/bin/env python3
"""Runs the server's browser pages in a real browser: Debian's headless
Chromium, driven over its DevTools pipe (descriptors 3 and 4, messages of
JSON ended by a NUL byte), so nothing listens on a port for it.

    probe     starts the browser and loads a blank page; exits 77 with the
              reason on standard error when it cannot
    upload    opens the upload page, picks the files as a person would with
              the file dialog, answers each PIN prompt with the next --pin
              (none left: the prompt is dismissed) and waits until the page
              is idle again
    download  opens the download page, answers the PIN prompts, waits for the
              file list and clicks the first file, which the browser saves
              in --dir

Every prompt the page shows is printed as `prompt "TEXT"`; the page's state
at the end as `result {JSON}`.
"""
import argparse
import ctypes
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    # The server's certificate is self-signed; a person would accept it once.
    "--ignore-certificate-errors",
    "--remote-debugging-pipe",
]


def browser_program():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def die_with_parent():
    # The browser must not outlive this driver, whatever ends it.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Browser:
    def __init__(self, profile):
        program = browser_program()
        if program is None:
            raise OSError("chromium is not installed")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The browser reads commands from 3 and writes answers to 4.
        # Moved out of the way first: either end may already sit on 3 or 4.
        def child_setup():
            die_with_parent()
            r = os.dup(to_browser_r)
            w = os.dup(from_browser_w)
            os.dup2(r, 3)
            os.dup2(w, 4)
        self.proc = subprocess.Popen(
            [program] + FLAGS + ["--user-data-dir=" + profile, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=child_setup, pass_fds=(3, 4))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.next_id = 0
        self.write_lock = threading.Lock()
        self.answers = {}
        self.answer_cv = threading.Condition()
        self.events = queue.Queue()
        self.on_event = None
        self.reader = threading.Thread(target=self.read_loop, daemon=True)
        self.reader.start()

    def read_loop(self):
        pending = b""
        while True:
            try:
                data = os.read(self.from_browser, 65536)
            except OSError:
                data = b""
            if not data:
                with self.answer_cv:
                    self.answers[None] = "closed"
                    self.answer_cv.notify_all()
                return
            pending += data
            while b"\0" in pending:
                raw, pending = pending.split(b"\0", 1)
                msg = json.loads(raw)
                if "id" in msg:
                    with self.answer_cv:
                        self.answers[msg["id"]] = msg
                        self.answer_cv.notify_all()
                else:
                    if self.on_event is not None:
                        self.on_event(msg)
                    self.events.put(msg)

    def post(self, method, params=None, session=None):
        with self.write_lock:
            self.next_id += 1
            mid = self.next_id
            msg = {"id": mid, "method": method, "params": params or {}}
            if session is not None:
                msg["sessionId"] = session
            os.write(self.to_browser, json.dumps(msg).encode() + b"\0")
        return mid

    def call(self, method, params=None, session=None, limit=10.0):
        mid = self.post(method, params, session)
        deadline = time.monotonic() + limit
        with self.answer_cv:
            while mid not in self.answers:
                if None in self.answers:
                    raise OSError("the browser went away during " + method)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("no answer to " + method)
                self.answer_cv.wait(left)
            msg = self.answers.pop(mid)
        if "error" in msg:
            raise RuntimeError(method + ": " + json.dumps(msg["error"]))
        return msg.get("result", {})

    def wait_event(self, method, limit, match=lambda p: True):
        deadline = time.monotonic() + limit
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no " + method)
            try:
                msg = self.events.get(timeout=left)
            except queue.Empty:
                raise TimeoutError("no " + method)
            if msg.get("method") == method and match(msg.get("params", {})):
                return msg.get("params", {})

    def close(self):
        try:
            self.call("Browser.close", limit=3)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=3)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Page:
    def __init__(self, browser, pins):
        self.b = browser
        self.pins = list(pins)
        self.lock = threading.Lock()
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        browser.on_event = self.on_event
        self.call("Page.enable")
        self.call("Runtime.enable")

    def call(self, method, params=None, limit=10.0):
        return self.b.call(method, params, self.session, limit)

    def on_event(self, msg):
        # A prompt blocks the page's script, and with it every evaluation:
        # it is answered here, on the reader thread, at once.
        if msg.get("method") != "Page.javascriptDialogOpening" or msg.get("sessionId") != self.session:
            return
        params = msg["params"]
        print("prompt " + json.dumps(params.get("message", ""), ensure_ascii=False), flush=True)
        with self.lock:
            pin = self.pins.pop(0) if self.pins else None
        answer = {"accept": pin is not None}
        if pin is not None:
            answer["promptText"] = pin
        self.b.post("Page.handleJavaScriptDialog", answer, self.session)

    def open(self, url):
        self.call("Page.navigate", {"url": url})
        self.b.wait_event("Page.loadEventFired", 10)

    def eval(self, expression):
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in r:
            raise RuntimeError("script failed: " + json.dumps(r["exceptionDetails"]))
        return r["result"].get("value")

    def until(self, expression, limit):
        # The page builds itself after its load event (its texts are
        # fetched): an element it has not made yet is "not yet", not a
        # failure, until the limit.
        deadline = time.monotonic() + limit
        failed = None
        while time.monotonic() < deadline:
            try:
                if self.eval(expression):
                    return True
            except RuntimeError as e:
                failed = e
            time.sleep(0.05)
        if failed is not None:
            raise failed
        return False


UPLOAD_STATE = """(function () {
  var s = document.getElementById("status-text"), p = document.getElementById("progress-text");
  return { status: s.textContent, statusShown: s.style.display === "block", statusError: s.className === "error",
           progress: p.textContent, progressShown: p.style.display === "block",
           idle: document.getElementById("upload-button").style.display === "",
           hint: document.getElementById("drop-hint").textContent };
})()"""

DOWNLOAD_STATE = """(function () {
  var links = [];
  var a = document.querySelectorAll("a.file-item");
  for (var i = 0; i < a.length; i++) links.push({ text: a[i].textContent, href: a[i].getAttribute("href") });
  return { status: document.getElementById("status-text").textContent, links: links };
})()"""


def cmd_probe(args):
    with tempfile.TemporaryDirectory() as profile:
        try:
            b = Browser(profile)
            try:
                page = Page(b, [])
                page.open("about:blank")
                ok = page.eval("1 + 2") == 3
            finally:
                b.close()
        except Exception as e:
            print("skipped: the browser cannot start here: " + str(e), file=sys.stderr)
            return 77
    if not ok:
        print("skipped: the browser runs no script here", file=sys.stderr)
        return 77
    return 0


def cmd_upload(args):
    b = Browser(args.profile)
    try:
        page = Page(b, args.pin)
        page.open(args.url)
        # The page has fetched its texts once the hint shows them.
        if args.hint is not None and not page.until("document.getElementById('drop-hint').textContent === "
                                                     + json.dumps(args.hint), 10):
            raise TimeoutError("the page's texts never arrived")
        doc = page.call("DOM.getDocument")
        node = page.call("DOM.querySelector", {"nodeId": doc["root"]["nodeId"], "selector": "#file-input"})
        # What the file dialog does: the files land in the input, which
        # tells the page.
        page.call("DOM.setFileInputFiles", {"files": args.file, "nodeId": node["nodeId"]})
        if not page.until("document.getElementById('upload-button').style.display === ''", args.limit):
            raise TimeoutError("the upload never ended")
        print("result " + json.dumps(page.eval(UPLOAD_STATE), ensure_ascii=False), flush=True)
    finally:
        b.close()
    return 0


def cmd_download(args):
    b = Browser(args.profile)
    try:
        b.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": args.dir, "eventsEnabled": True})
        page = Page(b, args.pin)
        page.open(args.url)
        listed = page.until("document.querySelectorAll('a.file-item').length > 0", args.limit)
        state = page.eval(DOWNLOAD_STATE)
        if listed:
            page.eval("document.querySelector('a.file-item').click()")
            begin = b.wait_event("Browser.downloadWillBegin", args.limit)
            done = b.wait_event("Browser.downloadProgress", args.limit,
                                lambda p: p.get("guid") == begin["guid"] and p.get("state") != "inProgress")
            state["download"] = {"name": begin.get("suggestedFilename"), "state": done.get("state")}
        print("result " + json.dumps(state, ensure_ascii=False), flush=True)
    finally:
        b.close()
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    sub.add_parser("probe")
    for name in ("upload", "download"):
        s = sub.add_parser(name)
        s.add_argument("--url", required=True)
        s.add_argument("--profile", required=True, help="a new, empty folder for the browser's profile")
        s.add_argument("--pin", action="append", default=[], help="the answer to the next PIN prompt")
        s.add_argument("--limit", type=float, default=15.0, help="seconds to wait for the page")
        if name == "upload":
            s.add_argument("--file", action="append", required=True)
            s.add_argument("--hint", help="the drop hint the page's texts set")
        else:
            s.add_argument("--dir", required=True, help="where the browser saves the download")
    args = p.parse_args()
    return {"probe": cmd_probe, "upload": cmd_upload, "download": cmd_download}[args.cmd](args)


if __name__ == "__main__":
    sys.exit(main())
