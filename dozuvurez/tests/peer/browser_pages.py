#!/usr/bin/env python3
"""Runs the server's browser pages in a real browser: Debian's headless
Chromium, driven over its DevTools pipe (descriptors 3 and 4, messages of
JSON ended by a NUL byte), so nothing listens on a port for it.

    probe     starts the browser and runs a script in a blank page; exits 77
              with the reason on standard error where the browser is
              missing or ends before it answers, 1 where it hangs or runs
              no script
    upload    opens the upload page, picks the files as a person would with
              the file dialog, answers each PIN prompt with the next --pin
              (none left: the prompt is dismissed) and waits until the page
              is idle again
    download  opens the download page, answers the PIN prompts, waits for the
              file list and clicks the first file, which the browser saves
              in --dir

Every prompt the page shows is printed as `prompt "TEXT"`; the page's state
at the end as `result {JSON}`; what the page did on the way, each request and
its answer or failure, each prompt's answer and how it closed, as
`note "TEXT"`, which the test shows when a check fails.

Every wait is for an event (an answer, the load of this navigation, a state
of the page), never for a time. The limits only end a run that hangs, and
are long (GUARD): on a busy machine the browser may take many seconds for
what takes it a fraction of one when idle. Whatever ends a run early, a
limit, an error or SIGTERM from the test, is said on standard error with
what was being waited for, and the exit status is then 1.
"""
import argparse
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

# How long any one wait may last before the run counts as hung.
GUARD = 120.0

FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    # The server's certificate is self-signed; a person would accept it once.
    "--ignore-certificate-errors",
    "--remote-debugging-pipe",
]

# Where the run is (the step, and the wait within it), for the message
# should it be stopped from outside.
now = {"step": "starting the browser", "wait": None}


def doing():
    if now["wait"] is None or now["wait"] == now["step"]:
        return now["step"]
    return "%s, while %s" % (now["wait"], now["step"])


def step(text):
    now["step"] = text
    now["wait"] = None


# The reader thread tells of prompts and notes while the main thread may
# tell the result: each line is written whole, under a lock, so that no two
# run into one.
said_lock = threading.Lock()


def say(kind, value):
    line = kind + " " + json.dumps(value, ensure_ascii=False) + "\n"
    with said_lock:
        sys.stdout.write(line)
        sys.stdout.flush()


class Hung(Exception):
    """A wait past its guard: what was waited for never came."""


class CannotStart(Exception):
    """The browser is missing, or it ended before it answered anything."""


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


# The browsers started, whose own messages a failed run shows.
started = []


class Browser:
    def __init__(self, profile):
        program = browser_program()
        if program is None:
            raise CannotStart("chromium is not installed")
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
        # Its own messages are kept, to be shown when the run fails.
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            [program] + FLAGS + ["--user-data-dir=" + profile, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log,
            preexec_fn=child_setup, pass_fds=(3, 4))
        started.append(self)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.next_id = 0
        self.write_lock = threading.Lock()
        self.answered_any = False
        self.answers = {}
        # What to do with the answer to a command nobody waits on.
        self.on_answer = {}
        # Every event, in order, kept for the run: a wait looks through all
        # that came since the step it waits on, so that none is lost for
        # having come before, or while another was waited for.
        self.events = []
        self.closed = False
        self.cv = threading.Condition()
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
                with self.cv:
                    self.closed = True
                    self.cv.notify_all()
                return
            pending += data
            while b"\0" in pending:
                raw, pending = pending.split(b"\0", 1)
                msg = json.loads(raw)
                handler = None
                if "id" in msg:
                    with self.cv:
                        handler = self.on_answer.pop(msg["id"], None)
                    if handler is not None:
                        handler(msg)
                elif self.on_event is not None:
                    self.on_event(msg)
                with self.cv:
                    if "id" in msg:
                        if handler is None:
                            self.answers[msg["id"]] = msg
                        self.answered_any = True
                    else:
                        self.events.append(msg)
                    self.cv.notify_all()

    def post(self, method, params=None, session=None, on_answer=None):
        with self.write_lock:
            self.next_id += 1
            mid = self.next_id
            if on_answer is not None:
                with self.cv:
                    self.on_answer[mid] = on_answer
            msg = {"id": mid, "method": method, "params": params or {}}
            if session is not None:
                msg["sessionId"] = session
            try:
                os.write(self.to_browser, json.dumps(msg).encode() + b"\0")
            except BrokenPipeError:
                if not self.answered_any:
                    raise CannotStart("the browser ended before it answered (its messages follow)")
                raise OSError("the browser went away (%s)" % doing())
        return mid

    def _until(self, what, found, limit):
        # Waits on the reader's news until found() gives something.
        now["wait"] = "waiting for " + what
        deadline = time.monotonic() + limit
        with self.cv:
            while True:
                got = found()
                if got is not None:
                    return got
                if self.closed:
                    if not self.answered_any:
                        raise CannotStart("the browser ended before it answered (its messages follow)")
                    raise OSError("the browser went away (%s)" % doing())
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Hung("waited %.0f s in vain, %s" % (limit, doing()))
                self.cv.wait(left)

    def call(self, method, params=None, session=None, limit=GUARD):
        mid = self.post(method, params, session)
        msg = self._until("the answer to " + method, lambda: self.answers.pop(mid, None), limit)
        if "error" in msg:
            raise RuntimeError(method + ": " + json.dumps(msg["error"]))
        return msg.get("result", {})

    def mark(self):
        """Where the events stand now: a wait from here sees only later ones."""
        with self.cv:
            return len(self.events)

    def wait_event(self, method, since, match=lambda p: True, session=None, what=None, limit=GUARD):
        def found():
            for msg in self.events[since:]:
                if msg.get("method") == method and msg.get("sessionId") == session and match(msg.get("params", {})):
                    return msg.get("params", {})
            return None
        return self._until(what or method, found, limit)

    def messages(self):
        """The browser's own last messages on its standard error."""
        try:
            self.log.seek(0)
            lines = self.log.read().decode(errors="replace").splitlines()
        except OSError:
            return ""
        return "\n".join(lines[-20:])

    def close(self):
        # Its files are all in place by now: a browser slow to close is
        # killed, which loses nothing.
        try:
            self.call("Browser.close", limit=10)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Page:
    def __init__(self, browser, pins):
        self.b = browser
        self.pins = list(pins)
        self.lock = threading.Lock()
        # The page's requests by the browser's id, for the notes on their
        # answers.
        self.requests = {}
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        browser.on_event = self.on_event
        self.call("Page.enable")
        self.call("Page.setLifecycleEventsEnabled", {"enabled": True})
        self.call("Runtime.enable")
        self.call("Network.enable")

    def call(self, method, params=None, limit=GUARD):
        return self.b.call(method, params, self.session, limit)

    def note(self, text):
        # What the page did, for the test to show should a check fail.
        say("note", text)

    def on_event(self, msg):
        if msg.get("sessionId") != self.session:
            return
        method, params = msg.get("method"), msg.get("params", {})
        if method == "Network.requestWillBeSent":
            request = params.get("request", {})
            url = request.get("url", "")
            if url.startswith("data:"):
                return
            what = "%s %s" % (request.get("method"), url)
            self.requests[params.get("requestId")] = what
            self.note("request %s" % what)
        elif method == "Network.responseReceived" and params.get("requestId") in self.requests:
            what = self.requests[params["requestId"]]
            self.note("answer %s to %s" % (params.get("response", {}).get("status"), what))
        elif method == "Network.loadingFailed" and params.get("requestId") in self.requests:
            what = self.requests[params["requestId"]]
            cancelled = " (cancelled)" if params.get("canceled") else ""
            self.note("failed %s: %s%s" % (what, params.get("errorText"), cancelled))
        elif method == "Page.javascriptDialogClosed":
            self.note("prompt closed: %s" % ("accepted with " + json.dumps(params.get("userInput", ""))
                                             if params.get("result") else "dismissed"))
        elif method == "Page.javascriptDialogOpening":
            # A prompt blocks the page's script, and with it every
            # evaluation: it is answered here, on the reader thread, at once.
            say("prompt", params.get("message", ""))
            with self.lock:
                pin = self.pins.pop(0) if self.pins else None
            answer = {"accept": pin is not None}
            if pin is not None:
                answer["promptText"] = pin
            self.note("prompt %s answered: %s" % (json.dumps(params.get("message", ""), ensure_ascii=False),
                                                  "with " + json.dumps(pin) if pin is not None else "dismissed"))

            def answered(msg):
                if "error" in msg:
                    self.note("the browser refused the prompt's answer: " + json.dumps(msg["error"]))
            self.b.post("Page.handleJavaScriptDialog", answer, self.session, on_answer=answered)

    def open(self, url):
        # The load event of this navigation, told by its loader: the blank
        # page the tab began with has a load event of its own, which may
        # come late, and is not this one.
        step("opening " + url)
        since = self.b.mark()
        nav = self.call("Page.navigate", {"url": url})
        if nav.get("errorText"):
            raise RuntimeError("the browser could not open %s: %s" % (url, nav["errorText"]))
        frame, loader = nav.get("frameId"), nav.get("loaderId")
        self.b.wait_event("Page.lifecycleEvent", since,
                          lambda p: p.get("name") == "load" and p.get("frameId") == frame
                          and p.get("loaderId") == loader,
                          session=self.session, what="the load event of " + url)

    def eval(self, expression):
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in r:
            raise RuntimeError("script failed: " + json.dumps(r["exceptionDetails"]))
        return r["result"].get("value")

    def until(self, expression, what, limit=GUARD):
        # The page builds itself after its load event (its texts are
        # fetched): an element it has not made yet is "not yet", not a
        # failure. Asked again every 50 ms until it holds.
        step("waiting for " + what)
        deadline = time.monotonic() + limit
        failed = None
        while True:
            try:
                if self.eval(expression):
                    return
            except RuntimeError as e:
                failed = e
            if time.monotonic() >= deadline:
                raise Hung("waited %.0f s in vain for %s%s" % (limit, what, "" if failed is None else
                                                              " (the page's script: %s)" % failed))
            time.sleep(0.05)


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
    # A skip is for a machine without the browser, or where it cannot start
    # at all; a browser that starts and then hangs, or runs no script, is a
    # fault of this machine's browser that the test must not hide.
    with tempfile.TemporaryDirectory() as profile:
        b = Browser(profile)
        try:
            page = Page(b, [])
            step("running a script in a blank page")
            page.open("about:blank")
            value = page.eval("1 + 2")
            if value != 3:
                raise RuntimeError("1 + 2 in the browser gave " + json.dumps(value))
        finally:
            b.close()
    return 0


def cmd_upload(args):
    b = Browser(args.profile)
    try:
        page = Page(b, args.pin)
        page.open(args.url)
        # The page has fetched its texts once the hint shows them.
        if args.hint is not None:
            page.until("document.getElementById('drop-hint').textContent === " + json.dumps(args.hint),
                       "the page's texts", args.limit)
        # The upload has ended when the button, hidden while it runs, shows
        # again: the page is watched for the hiding first, so that the idle
        # page before the files land is not taken for the idle page after.
        page.eval("""(function () {
  var button = document.getElementById("upload-button");
  window.driverSawBusy = false;
  new MutationObserver(function () {
    if (button.style.display === "none") window.driverSawBusy = true;
  }).observe(button, { attributes: true, attributeFilter: ["style"] });
})()""")
        step("choosing the files")
        doc = page.call("DOM.getDocument")
        node = page.call("DOM.querySelector", {"nodeId": doc["root"]["nodeId"], "selector": "#file-input"})
        # What the file dialog does: the files land in the input, which
        # tells the page.
        page.call("DOM.setFileInputFiles", {"files": args.file, "nodeId": node["nodeId"]})
        page.until("window.driverSawBusy && document.getElementById('upload-button').style.display === ''",
                   "the upload to end", args.limit)
        say("result", page.eval(UPLOAD_STATE))
    finally:
        b.close()
    return 0


def cmd_download(args):
    b = Browser(args.profile)
    try:
        b.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": args.dir, "eventsEnabled": True})
        page = Page(b, args.pin)
        page.open(args.url)
        page.until("document.querySelectorAll('a.file-item').length > 0", "the list of files", args.limit)
        state = page.eval(DOWNLOAD_STATE)
        step("downloading the first file")
        since = b.mark()
        page.eval("document.querySelector('a.file-item').click()")
        begin = b.wait_event("Browser.downloadWillBegin", since, what="the download to begin", limit=args.limit)
        done = b.wait_event("Browser.downloadProgress", since,
                            lambda p: p.get("guid") == begin["guid"] and p.get("state") != "inProgress",
                            what="the download to end", limit=args.limit)
        state["download"] = {"name": begin.get("suggestedFilename"), "state": done.get("state")}
        say("result", state)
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
        s.add_argument("--limit", type=float, default=GUARD,
                       help="seconds after which a wait for the page counts as hung")
        if name == "upload":
            s.add_argument("--file", action="append", required=True)
            s.add_argument("--hint", help="the drop hint the page's texts set")
        else:
            s.add_argument("--dir", required=True, help="where the browser saves the download")
    args = p.parse_args()
    me = "browser_pages " + args.cmd

    def stopped(signum, frame):
        print("%s: stopped by signal %d while %s" % (me, signum, doing()), file=sys.stderr, flush=True)
        os._exit(1)
    signal.signal(signal.SIGTERM, stopped)

    try:
        return {"probe": cmd_probe, "upload": cmd_upload, "download": cmd_download}[args.cmd](args)
    except CannotStart as e:
        if args.cmd == "probe":
            print("skipped: the browser cannot start here: %s" % e, file=sys.stderr)
            status = 77
        else:
            print("%s: failed: the browser cannot start: %s" % (me, e), file=sys.stderr)
            status = 1
    except Exception as e:
        print("%s: failed: %s: %s" % (me, type(e).__name__, e), file=sys.stderr)
        status = 1
    for b in started:
        said = b.messages()
        if said:
            print("%s: the browser's own messages:\n%s" % (me, said), file=sys.stderr)
    sys.stderr.flush()
    return status


if __name__ == "__main__":
    sys.exit(main())
