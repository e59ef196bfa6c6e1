#!/usr/bin/env python3
"""Replays one evemu file to every reader of a testbed's input node.

    fanout.py SOCKET EVENTS

Started by `run` for each --play while the program runs, when the fan-out
library (ORVELL_TESTBED_FANOUT) is there; that library, preloaded into the
program, turns every open of the node into a connection to SOCKET. As on a
device, every connection gets every record written after it opened, each
frame (records up to a SYN_REPORT) in one write. Timing is umockdev's: the
first record at once, each later one as far after it as the file says, the
records stamped with the file's own times.

Two things keep a reader's records as umockdev's single stream did: records
played while nothing has the node open wait for the first reader, and the
records a descriptor had not read when it was closed (the library hands them
back) go to the next descriptor the same process opens.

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
    def __init__(self, sock, size, pid):
        self.sock, self.pid = sock, pid
        self.format = FORMATS[size]
        self.waiting = bytearray()

    def pack(self, recs):
        return b"".join(self.format.pack(*r) for r in recs)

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
    unheard = []  # frames played while nothing had the node open
    handed = {}  # process -> bytes handed back by its closed descriptors
    start = time.monotonic()
    first = frames[0][0] if frames else 0.0
    at = 0
    while os.getppid() == parent:
        now = time.monotonic()
        while at < len(frames) and start + frames[at][0] - first <= now:
            recs = frames[at][1]
            if readers:
                for r in readers.values():
                    r.give(r.pack(recs))
            else:
                unheard.append(recs)
            at += 1
        timeout = 0.1
        if at < len(frames):
            timeout = min(timeout, max(0.0, start + frames[at][0] - first - now))
        poll = select.poll()
        poll.register(listener, select.POLLIN)
        for fd, r in readers.items():
            poll.register(fd, select.POLLIN | (select.POLLOUT if r.waiting else 0))
        ready = dict(poll.poll(timeout * 1000))
        # What the readers handed back (or their ends) before new readers:
        # a descriptor closed and the next one opened come in that order.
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
                if data:
                    handed[r.pid] = handed.get(r.pid, b"") + data
                else:
                    r.sock.close()
                    del readers[fd]
        if ready.get(listener.fileno(), 0) & select.POLLIN:
            sock, _ = listener.accept()
            sock.settimeout(2)
            try:
                hello = b""
                while len(hello) < 5:
                    part = sock.recv(5 - len(hello))
                    if not part:
                        break
                    hello += part
            except OSError:
                hello = b""
            if len(hello) < 5 or hello[0] not in FORMATS:
                sock.close()
                continue
            sock.setblocking(False)
            r = Reader(sock, hello[0], struct.unpack("=i", hello[1:5])[0])
            readers[sock.fileno()] = r
            if r.pid in handed:
                r.give(handed.pop(r.pid))
            if unheard:
                r.give(b"".join(r.pack(recs) for recs in unheard))
                unheard = []


if __name__ == "__main__":
    main()
