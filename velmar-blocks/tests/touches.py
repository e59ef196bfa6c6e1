#!/usr/bin/env python3
"""Writes the falling-blocks game's recorded touches on the reMarkable 2's
glass (testdata/devices/events/blocks-*.events) from window points of its
layout, through generate.py's window_point (the device's y
mirroring). Run it after changing the points; commit what it writes.

The 1404 x 1872 layout: 65 px cells, the field at (377, 243) 650 x 1300;
the upper row of controls at y 1563 in columns 433 wide (Hold, Pause,
New game), the lower row at y 1722 in columns 260 wide (Turn left, Left,
Down, Right, Turn right)."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEVICES = os.path.join(HERE, "..", "..", "testdata", "devices")
sys.path.insert(0, DEVICES)

import generate as g  # noqa: E402


def tap(name, x, y, tid, device="remarkable2"):
    glass = {"remarkable2": "the reMarkable 2's glass", "kobo-libra2": "the Kobo Libra 2's glass"}[device]
    return ("on %s: a tap on the blocks window's %s at (%d, %d)" % (glass, name, x, y),
            g.frames(g.mt(0, tid, *g.window_point(device, x, y)), g.mt(tid=-1), start=0.1))


def stroke(name, points, tid, device="remarkable2"):
    glass = {"remarkable2": "the reMarkable 2's glass", "kobo-libra2": "the Kobo Libra 2's glass"}[device]
    raw = [g.window_point(device, x, y) for x, y in points]
    moves = [g.mt(x=x, y=y) for x, y in raw[1:]]
    return ("on %s: %s through %s" % (glass, name, " ".join("(%d, %d)" % p for p in points)),
            g.frames(g.mt(0, tid, *raw[0]), *moves, g.mt(tid=-1), start=0.1))


TOUCHES = {
    "blocks-resume-rm2": tap("Pause control", 701, 1628, 71),
    "blocks-left-rm2": tap("Left control", 442, 1787, 72),
    "blocks-right-rm2": tap("Right control", 962, 1787, 73),
    "blocks-turn-right-rm2": tap("Turn right control", 1222, 1787, 74),
    # 300 px down, 20 across, from inside the field: a drop.
    "blocks-swipe-rm2": stroke("a swipe down over the field", [(700, 500), (705, 600), (710, 700), (715, 800),
                                                                (720, 800)], 75),
    # 90 px down: under the 130 px a drop needs on 65 px cells.
    "blocks-short-swipe-rm2": stroke("a short stroke down over the field", [(700, 500), (700, 545), (700, 590)], 76),
}


def main():
    out = os.path.join(DEVICES, "events")
    for name, (description, recs) in TOUCHES.items():
        g.write(os.path.join(out, name + ".events"), g.events_text(description, recs))


if __name__ == "__main__":
    main()
