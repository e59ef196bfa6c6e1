#!/usr/bin/env python3
"""Replays one evemu file to every reader of a testbed's input node.

    fanout.py SOCKET EVENTS

Started by `run` for each --play while the program runs, when the fan-out
library (ORVELL_TESTBED_FANOUT) is there; that library, preloaded into the
program, turns every open of the node into a connection to SOCKET. As on a
device, every connection gets every record written after it opened, each
frame (records up to a SYN_REPORT) in one write, stamped on the monotonic
clock with the moment the file gives it (as a device's kernel stamps a
record when the finger does it, however late the program reads it).

The replay begins when the program first reads the node or waits on it (a
descriptor only held open does not count): the first record at once, each
later one as far after it as the file says. A line "# hold-until SECONDS
PATH" holds the records after it, at that time, until the file PATH exists;
the replay goes on from that moment (umockdev's own replay reads the line as
a comment, and the time as a pause). Once every record the hold held (up to
the next hold, or the file's end) is written to every reader, the file
PATH.played is made: a test that keeps the program stopped meanwhile knows
that its input is waiting for it.

The records are written here, never through umockdev's script reader, whose
parsing takes a data byte 32 at the start of a line for the space before it:
a record stamped at second 32 (288, 544, ...) would lose its first byte and
every later record would be read out of step.
"""
import ctypes
import os
import select
import signal
import socket
import struct
import sys
import time

FORMATS = {24: struct.Struct("=qqHHi"), 16: struct.Struct("=IIHHi")}
# What one reader may have waiting before whole frames are dropped for it.
MAX_WAITING = 1 << 22


def frames_of(path):
    """The file's records grouped into frames: [(seconds, [records])]."""
    frames, current = [], None
    with open(path) as f:
        for line in f:
            if line.startswith("# hold-until "):
                stamp, hold = line[len("# hold-until "):].strip().split(" ", 1)
                frames.append((float(stamp), hold))
                current = None
                continue
            if not line.startswith("E:"):
                continue
            stamp, typ, code, value = line.split("#", 1)[0].split()[1:5]
            sec, _, usec = stamp.partition(".")
            rec = (int(sec), int((usec + "000000")[:6]), int(typ, 16), int(code, 16), int(value))
            if current is None:
                current = []
                frames.append((rec[0] + rec[1] / 1e6, current))
            current.append(rec)
            if rec[2] == 0 and rec[3] == 0:
                current = None
    return frames


class Reader:
    def __init__(self, sock, size):
        self.sock = sock
        self.format = FORMATS[size]
        self.waiting = bytearray()

    def pack(self, recs, due):
        """The records, stamped `due` (seconds on the monotonic clock)."""
        sec, usec = int(due), int(round((due - int(due)) * 1e6))
        if usec >= 1000000:
            sec, usec = sec + 1, usec - 1000000
        return b"".join(self.format.pack(sec, usec, *r[2:]) for r in recs)

    def give(self, data):
        if len(self.waiting) + len(data) > MAX_WAITING:
            return
        self.waiting += data
        self.flush()

    def flush(self):
        while self.waiting:
            try:
                n = self.sock.send(self.waiting)
            except BlockingIOError:
                return
            except OSError:
                self.waiting.clear()
                return
            del self.waiting[:n]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: fanout.py SOCKET EVENTS")
    path, events = sys.argv[1], sys.argv[2]
    # Ends with the program it serves.
    parent = os.getppid()
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    frames = frames_of(events)

    os.makedirs(os.path.dirname(path), exist_ok=True)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path + ".new")
    listener.listen(64)
    os.rename(path + ".new", path)

    readers = {}  # socket file number -> Reader
    start = None  # the moment the replay's first record stands for
    at = 0
    opened = None  # the hold whose records are being played
    while os.getppid() == parent:
        now = time.monotonic()
        while start is not None and at < len(frames) and start + frames[at][0] <= now:
            t, recs = frames[at]
            if isinstance(recs, str):
                # A hold: the replay goes on once the file is there.
                if not os.path.exists(recs):
                    break
                start = now - t
                opened = recs
            else:
                for r in readers.values():
                    r.give(r.pack(recs, start + t))
            at += 1
        if opened is not None and (at >= len(frames) or isinstance(frames[at][1], str)) and \
                not any(r.waiting for r in readers.values()):
            with open(opened + ".played", "w"):
                pass
            opened = None
        timeout = 0.1
        if start is not None and at < len(frames) and not isinstance(frames[at][1], str):
            timeout = min(timeout, max(0.0, start + frames[at][0] - now))
        poll = select.poll()
        poll.register(listener, select.POLLIN)
        for fd, r in readers.items():
            poll.register(fd, select.POLLIN | (select.POLLOUT if r.waiting else 0))
        ready = dict(poll.poll(timeout * 1000))
        for fd, r in list(readers.items()):
            events_ = ready.get(fd, 0)
            if events_ & select.POLLOUT:
                r.flush()
            if events_ & (select.POLLIN | select.POLLHUP | select.POLLERR):
                try:
                    data = r.sock.recv(1 << 16)
                except BlockingIOError:
                    continue
                except OSError:
                    data = b""
                if not data:
                    r.sock.close()
                    del readers[fd]
                elif start is None:
                    # The first reader listens: the first record plays now.
                    start = time.monotonic() - (frames[0][0] if frames else 0.0)
        if ready.get(listener.fileno(), 0) & select.POLLIN:
            sock, _ = listener.accept()
            sock.settimeout(2)
            # The hello: the size of the reader's records.
            try:
                hello = sock.recv(1)
            except OSError:
                hello = b""
            if len(hello) != 1 or hello[0] not in FORMATS:
                sock.close()
                continue
            sock.setblocking(False)
            readers[sock.fileno()] = Reader(sock, hello[0])


if __name__ == "__main__":
    main()
