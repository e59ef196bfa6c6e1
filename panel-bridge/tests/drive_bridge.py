#!/usr/bin/env python3
"""panel-bridge driven by a second session written apart from the first:
the surface is a memfd made and sealed with Python's os.memfd_create and
fcntl, the bridge runs on the Paper Pure testbed with a socket pair on its
descriptor 0, and the frame the stand-in plug-in sees at its queue sync
must be the surface's bytes.

    drive_bridge.py RUN_SCRIPT PANEL_BRIDGE_TEST
"""
import fcntl
import os
import shutil
import socket
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 1404, 1872
SIZE = WIDTH * HEIGHT * 2


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


def surface(seals):
    fd = os.memfd_create("orvell-panel", os.MFD_CLOEXEC | os.MFD_ALLOW_SEALING)
    os.ftruncate(fd, SIZE)
    # Stripes of grey ramps, as a session's page might look.
    row = bytes((x * 7 + (x >> 4)) & 0xFF for x in range(WIDTH * 2))
    with open(fd, "r+b", closefd=False) as f:
        for y in range(HEIGHT):
            f.write(row[y % 97:] + row[:y % 97])
    fcntl.fcntl(fd, fcntl.F_ADD_SEALS, seals)
    return fd


def start(run, bridge, fd, work):
    ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    env = dict(os.environ, ORVELL_STANDIN_LOG=os.path.join(work, "log"), ORVELL_STANDIN_GRAB=os.path.join(work, "grab"))
    proc = subprocess.Popen([run, "paper-pure", "--", bridge, "/proc/%d/fd/%d" % (os.getpid(), fd)],
                            stdin=theirs, env=env, stderr=open(os.path.join(work, "err"), "wb"),
                            start_new_session=True)
    theirs.close()
    ours.settimeout(20)
    return proc, ours, ours.makefile("rb")


def expect(reader, want):
    line = reader.readline().decode().rstrip("\n")
    if line != want:
        fail("wanted %r, got %r" % (want, line))


def main():
    run, bridge = sys.argv[1], sys.argv[2]
    if shutil.which("umockdev-run") is None:
        print("umockdev is not installed")
        return 77
    work = tempfile.mkdtemp()
    try:
        sealed = fcntl.F_SEAL_SEAL | fcntl.F_SEAL_SHRINK | fcntl.F_SEAL_GROW
        fd = surface(sealed)
        proc, sock, reader = start(run, bridge, fd, work)
        try:
            expect(reader, "READY 4")
            sock.sendall(b"FULL 1\n")
            expect(reader, "OK 1")
            expect(reader, "DONE 1")
            with open(os.path.join(work, "grab"), "rb") as g:
                shown = g.read()
            if shown != os.pread(fd, SIZE, 0):
                fail("the frame at the vendor's sync is not the surface")
            sock.sendall(b"SYNC 1\n")
            expect(reader, "OK 1")
            sock.sendall(b"QUIT\n")
            if proc.wait(20) != 0:
                fail("QUIT ended the bridge with %d" % proc.returncode)
        finally:
            if proc.poll() is None:
                os.killpg(proc.pid, 9)
                proc.wait()
        with open(os.path.join(work, "log")) as f:
            calls = f.read().split("\n")[:-1]
        if calls != ["instance", "ghost mode=4", "sync mode=4", "sync mode=4"]:
            fail("the plug-in was asked %r" % calls)

        # Without the grow seal the surface could change length under the
        # renderer: refused before anything is shown.
        fd = surface(fcntl.F_SEAL_SEAL | fcntl.F_SEAL_SHRINK)
        proc, sock, reader = start(run, bridge, fd, work)
        if proc.wait(20) != 2:
            fail("an unsealed surface ended the bridge with %d" % proc.returncode)
        print("panel-bridge showed a Python-made surface and refused an unsealed one")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
