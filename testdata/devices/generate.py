#!/usr/bin/env python3
"""Writes the umockdev testbeds of the supported devices and the evemu event
files that every program's tests share.

Each device is data: its model string, its input nodes (name, keys, axes with
their ranges) and its sysfs power supplies and lights. Run this after editing
it; the written files are kept in the repository so that tests never need it.

    testdata/devices/generate.py

A test that needs touches of its own writes them at run time from points of
the session's window, through the same scale and mirroring:

    testdata/devices/generate.py --session-touches remarkable2 OUT.events \
        200,600 "600,800;450,800"

Each argument is one stroke, 1.5 s after the one before (or --gap S
seconds, given before the device): a tap at one point, a drag through
points separated by ";" (four moves between two points), "-", no touch
at all (a pause of one stroke), or "until:PATH", a pause that the testbeds'
fan-out replayer holds until the file PATH exists (a test makes it once the
screen the next strokes are meant for is up). Fingers on the glass together,
each in a slot of its own, are joined by "|", each finger's points followed
by "@LAND,LIFT", the seconds into the stroke it lands and lifts at:
"500,900;480,900@0,1.2|800,900;820,900@0.2,1" is a pinch out whose second
finger lands 0.2 s after the first and lifts 0.2 s before it; one finger
with "@" is held (a long press: "632,900@0,1.2").
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Kernel codes (linux/input-event-codes.h).
EV_SYN, EV_KEY, EV_ABS, EV_MSC, EV_SW = 0, 1, 3, 4, 5
SW_LID = 0
SYN_REPORT, SYN_MT_REPORT, SYN_DROPPED = 0, 2, 3
KEY = dict(ESC=1, ENTER=28, A=30, Z=44, SPACE=57, KPENTER=96, HOME=102, UP=103, PAGEUP=104, LEFT=105,
           RIGHT=106, DOWN=108, PAGEDOWN=109, MUTE=113, VOLUMEDOWN=114, VOLUMEUP=115, POWER=116, PAUSE=119,
           STOP=128, NEXTSONG=163, PLAYPAUSE=164, PREVIOUSSONG=165, F23=193, F24=194,
           BTN_TOOL_PEN=320, BTN_TOOL_RUBBER=321, BTN_TOUCH=330, BTN_STYLUS=331, BTN_STYLUS2=332)
ABS = dict(X=0, Y=1, Z=2, PRESSURE=24, DISTANCE=25, TILT_X=26, TILT_Y=27, MT_SLOT=47, MT_TOUCH_MAJOR=48,
           MT_TOUCH_MINOR=49, MT_ORIENTATION=52, MT_POSITION_X=53, MT_POSITION_Y=54, MT_TRACKING_ID=57,
           MT_PRESSURE=58)
LETTERS = list(range(16, 26)) + list(range(30, 39)) + list(range(44, 51))  # q..p, a..l, z..m


class Node:
    """One evdev node: name, keys, axes {code: (min, max, value, resolution)}, properties."""

    def __init__(self, role, name, keys=(), axes=None, props=(), bus=0x19, phys="", held=None, switches=()):
        self.role, self.name, self.keys, self.axes = role, name, list(keys), dict(axes or {})
        self.switches = list(switches)
        self.props, self.bus, self.phys = list(props), bus, phys
        # Multitouch slots with a contact already down: {slot: number}.
        self.held = dict(held or {})


def bits(numbers, size):
    b = bytearray(size)
    for n in numbers:
        b[n // 8] |= 1 << (n % 8)
    return b.hex().upper()


def kernel_bitmap_text(numbers):
    """The sysfs capabilities form: 64-bit words in hex, highest first."""
    if not numbers:
        return "0"
    words = [0] * (max(numbers) // 64 + 1)
    for n in numbers:
        words[n // 64] |= 1 << (n % 64)
    return " ".join("%x" % w for w in reversed(words))


def ioctl_text(path, node):
    ev_types = [EV_SYN]
    if node.keys:
        ev_types.append(EV_KEY)
    if node.axes:
        ev_types.append(EV_ABS)
    if node.switches:
        ev_types.append(EV_SW)
    name = node.name.encode()
    lines = ["@DEV %s" % path]
    lines.append("EVIOCGBIT(0) 8 " + bits(ev_types, 8))
    lines.append("EVIOCGBIT(0) 4 " + bits(ev_types, 4))
    lines.append("EVIOCGBIT(1) 96 " + bits(node.keys, 96))
    lines.append("EVIOCGBIT(3) 8 " + bits(node.axes.keys(), 8))
    lines.append("EVIOCGBIT(2) 8 " + bits([], 8))
    lines.append("EVIOCGBIT(4) 8 " + bits([], 8))
    lines.append("EVIOCGBIT(5) 8 " + bits(node.switches, 8))
    lines.append("EVIOCGBIT(17) 8 " + bits([], 8))
    lines.append("EVIOCGBIT(18) 8 " + bits([], 8))
    lines.append("EVIOCGBIT(21) 16 " + bits([], 16))
    for size in (128, 256):
        lines.append("EVIOCGNAME(0) %d %s" % (len(name) + 1, (name + bytes(size - len(name))).hex().upper()))
    lines.append("EVIOCGID 0 " + struct.pack("<4H", node.bus, 0x1, 0x1, 0x100).hex().upper())
    lines.append("EVIOCGVERSION 0 " + struct.pack("<I", 0x010001).hex().upper())
    lines.append("EVIOCGPROP(0) 8 " + bits(node.props, 8))
    lines.append("EVIOCGPROP(0) 4 " + bits(node.props, 4))
    lines.append("EVIOCGKEY(0) 96 " + bits([], 96))
    for code in sorted(node.axes):
        mn, mx, value, res = node.axes[code]
        lines.append("EVIOCGABS(%d) 0 %s" % (code, struct.pack("<6i", value, mn, mx, 0, 0, res).hex().upper()))
        if code == ABS["MT_SLOT"]:
            # The slots' current values: x, y and the tracking id, each with
            # room for every slot. umockdev answers EVIOCGMTSLOTS with the
            # next record of the file whatever axis was asked for, so every
            # record carries the same numbers, and any reader in any order
            # reads what it should: -1 in a free slot (no contact, and a
            # position off the glass), and for a contact held at start-up
            # one number that is its tracking id, its x and its y.
            count = min(mx + 1, 32)
            values = [node.held.get(slot, -1) for slot in range(count)]
            for axis in (ABS["MT_POSITION_X"], ABS["MT_POSITION_Y"], ABS["MT_TRACKING_ID"]):
                data = struct.pack("<I", axis) + struct.pack("<%di" % count, *values)
                lines.append("EVIOCGMTSLOTS(0) 0 " + data.hex().upper())
    return "\n".join(lines) + "\n"


def input_umockdev(index, node):
    minor = 64 + index
    sysdir = "/devices/platform/orvell-testbed/input/input%d" % index
    ev_types = [EV_SYN] + ([EV_KEY] if node.keys else []) + ([EV_ABS] if node.axes else []) + \
        ([EV_SW] if node.switches else [])
    kind = []
    if node.switches:
        kind.append("ID_INPUT_SWITCH=1")
    elif ABS["MT_POSITION_X"] in node.axes:
        kind.append("ID_INPUT_TOUCHSCREEN=1")
    elif KEY["BTN_TOOL_PEN"] in node.keys:
        kind.append("ID_INPUT_TABLET=1")
    elif node.axes:
        kind.append("ID_INPUT_ACCELEROMETER=1")
    else:
        kind.append("ID_INPUT_KEY=1")
    lines = [
        "P: %s/event%d" % (sysdir, index),
        "N: input/event%d" % index,
        "E: DEVNAME=/dev/input/event%d" % index,
        "E: ID_INPUT=1",
    ] + ["E: " + k for k in kind] + [
        "E: MAJOR=13",
        "E: MINOR=%d" % minor,
        "E: SUBSYSTEM=input",
        "A: dev=13:%d" % minor,
        "L: device=../../input%d" % index,
        "",
        "P: %s" % sysdir,
        'E: NAME="%s"' % node.name,
        "E: SUBSYSTEM=input",
        "E: EV=%s" % kernel_bitmap_text(ev_types),
        "E: KEY=%s" % kernel_bitmap_text(node.keys),
        "E: ABS=%s" % kernel_bitmap_text(list(node.axes)),
        "A: name=%s" % node.name,
        "A: phys=%s" % node.phys,
        "A: capabilities/ev=%s" % kernel_bitmap_text(ev_types),
        "A: capabilities/key=%s" % kernel_bitmap_text(node.keys),
        "A: capabilities/abs=%s" % kernel_bitmap_text(list(node.axes)),
    ]
    if node.switches:
        lines += ["E: SW=%s" % kernel_bitmap_text(node.switches),
                  "A: capabilities/sw=%s" % kernel_bitmap_text(node.switches)]
    return "\n".join(lines) + "\n\n"


def supply_umockdev(name, attrs):
    lines = ["P: /devices/platform/orvell-testbed/power_supply/%s" % name, "E: POWER_SUPPLY_NAME=%s" % name,
             "E: SUBSYSTEM=power_supply"]
    lines += ["A: %s=%s" % kv for kv in attrs.items()]
    return "\n".join(lines) + "\n\n"


def backlight_umockdev(name, max_brightness, brightness):
    return "\n".join([
        "P: /devices/platform/orvell-testbed/backlight/%s" % name,
        "E: SUBSYSTEM=backlight",
        "A: max_brightness=%d" % max_brightness,
        "A: brightness=%d" % brightness,
        "A: actual_brightness=%d" % brightness,
        "", ""])


def class_umockdev(subsystem, name, attrs, env=()):
    lines = ["P: /devices/platform/orvell-testbed/%s/%s" % (subsystem, name), "E: SUBSYSTEM=%s" % subsystem]
    lines += ["E: %s" % e for e in env]
    lines += ["A: %s=%s" % kv for kv in attrs.items()]
    return "\n".join(lines) + "\n\n"


# The real-time clock's counter and wake alarm (empty: none set), the Wi-Fi
# interface and its radio switch, which every reMarkable has.
RTC = ("rtc", "rtc0", {"since_epoch": "1700000000", "wakealarm": "", "name": "rtc-snvs"})
WLAN = ("net", "wlan0", {"operstate": "up", "carrier": "1", "address": "02:00:00:00:00:01"}, ("INTERFACE=wlan0",))
RFKILL = ("rfkill", "rfkill0", {"type": "wlan", "name": "phy0", "soft": "0", "hard": "0"})
REMARKABLE_CLASSES = [RTC, WLAN, RFKILL]


def mt_touch(name, x_max, y_max, btn_touch, slots=32, protocol_b=True, held=None):
    axes = {ABS["MT_POSITION_X"]: (0, x_max, 0, 0), ABS["MT_POSITION_Y"]: (0, y_max, 0, 0),
            ABS["MT_TOUCH_MAJOR"]: (0, 255, 0, 0), ABS["MT_PRESSURE"]: (0, 255, 0, 0)}
    if protocol_b:
        axes[ABS["MT_SLOT"]] = (0, slots - 1, 0, 0)
        axes[ABS["MT_TRACKING_ID"]] = (0, 65535, 0, 0)
    keys = [KEY["BTN_TOUCH"]] if btn_touch else []
    return Node("touch", name, keys, axes, props=[1], held=held)  # INPUT_PROP_DIRECT


def wacom(x_max, y_max):
    return Node("pen", "Wacom I2C Digitizer",
                [KEY["BTN_TOOL_PEN"], KEY["BTN_TOOL_RUBBER"], KEY["BTN_TOUCH"], KEY["BTN_STYLUS"],
                 KEY["BTN_STYLUS2"]],
                {ABS["X"]: (0, x_max, 0, 2531), ABS["Y"]: (0, y_max, 0, 2531), ABS["PRESSURE"]: (0, 4095, 0, 0),
                 ABS["DISTANCE"]: (0, 255, 0, 0), ABS["TILT_X"]: (-9000, 9000, 0, 5730),
                 ABS["TILT_Y"]: (-9000, 9000, 0, 5730)},
                props=[1], bus=0x18)


def accelerometer(name):
    return Node("accelerometer", name, [],
                {ABS["X"]: (-2048, 2047, 0, 1024), ABS["Y"]: (-2048, 2047, 1024, 1024),
                 ABS["Z"]: (-2048, 2047, 0, 1024)},
                props=[6])  # INPUT_PROP_ACCELEROMETER


# The EPDC framebuffer of a device whose programs draw on it themselves, as
# its kernel reports it when a program starts (read by the testbeds'
# framebuffer, orvell-platform-linux/testing/fb_emulation.c):
#   kernel   whose record layout and call numbers the EPDC calls take;
#   scan     the panel's own scan order, width x height (rotation 0);
#   rotate   the rotation the kernel is in (FB_ROTATE_*: 1 clockwise, 3
#            counter-clockwise): the visible size follows it, swapped on
#            a quarter turn;
#   bpp, grayscale  the depth;
#   xalign, yalign, screens  the driver's padding: the virtual width is the
#            visible one rounded up to xalign (the line length is that many
#            pixels), the virtual height the visible one rounded up to yalign
#            for each of `screens` buffers;
#   upright  quarter turns clockwise from the memory at rotation 0 to the
#            picture as the device is held upright in portrait (the glass's
#            PNGs are written so).
FRAMEBUFFER_KEYS = ["id", "kernel", "scan", "rotate", "bpp", "grayscale", "xalign", "yalign", "screens", "dpi",
                    "upright"]
# The Kobo Libra 2 as its launcher leaves it: the 1680 x 1264 scan turned
# counter-clockwise to a portrait 1264 x 1680, 32 bits a pixel, each line
# padded to 1280 pixels (5120 bytes). Held upright with its page keys on the
# right, the scan stands a quarter turn counter-clockwise, as the programs'
# own quarter turn (Cw90 from the scan) draws it.
KOBO_FB = {"id": "mxc_epdc_fb", "kernel": "kobo", "scan": "1680x1264", "rotate": 3, "bpp": 32, "grayscale": 0,
           "xalign": 32, "yalign": 128, "screens": 2, "dpi": 300, "upright": 3}
# The reMarkable 1 as its display probe leaves it (tools/devtools/probes.c):
# the 1872 x 1404 scan turned clockwise to a portrait 1404 x 1872 at 16 bits,
# the virtual 1408 x 3840; the memory stands upright as it is.
REMARKABLE1_FB = {"id": "mxc_epdc_fb", "kernel": "remarkable1", "scan": "1872x1404", "rotate": 1, "bpp": 16,
                  "grayscale": 0, "xalign": 32, "yalign": 128, "screens": 2, "dpi": 226, "upright": 1}


def framebuffer_text(device, fb):
    lines = ["# The framebuffer of the %s testbed, as its kernel reports it (generate.py)." % device]
    lines += ["%s=%s" % (k, fb[k]) for k in FRAMEBUFFER_KEYS]
    return "\n".join(lines) + "\n"


BATTERY = {"type": "Battery", "status": "Discharging", "present": "1", "capacity": "76",
           "voltage_now": "3951000", "current_now": "-182000", "charge_now": "1140000", "charge_full": "1500000"}

DEVICES = {
    "kobo-libra2": {
        "model": "Kobo Libra 2",
        "nodes": [
            Node("keys", "gpio-keys", [KEY["F23"], KEY["F24"]], bus=0x19),
            Node("power", "bd71828-pwrkey", [KEY["POWER"]]),
            mt_touch("elan_touchscreen", 1263, 1679, btn_touch=True, slots=10),
            accelerometer("kx122-accel"),
        ],
        "supplies": {"bd71827_bat": BATTERY, "bd71828_ac": {"type": "Mains", "online": "0"}},
        "lights": [("0-0036", 2047, 600), ("1-0036", 2047, 400)],
        "framebuffer": KOBO_FB,
    },
    "remarkable1": {
        "model": "reMarkable 1.0",
        "nodes": [
            Node("keys", "gpio-keys", [KEY["HOME"], KEY["LEFT"], KEY["RIGHT"], KEY["POWER"]]),
            wacom(20967, 15725),
            mt_touch("cyttsp5_mt", 767, 1023, btn_touch=False),
        ],
        "supplies": {"bq27441-0": BATTERY},
        "lights": [],
        # The USB device controller says whether a cable is in.
        "classes": REMARKABLE_CLASSES + [("udc", "ci_hdrc.0", {"state": "not attached"})],
        "framebuffer": REMARKABLE1_FB,
    },
    "remarkable2": {
        "model": "reMarkable 2.0",
        "nodes": [
            Node("power", "30370000.snvs:snvs-powerkey", [KEY["POWER"]]),
            wacom(20967, 15725),
            mt_touch("pt_mt", 1403, 1871, btn_touch=False),
        ],
        "supplies": {"max77818_battery": BATTERY, "max77818-charger": {"type": "Mains", "online": "1"}},
        "lights": [],
        "classes": REMARKABLE_CLASSES,
    },
    # The reMarkable 2 with a finger already on the glass when the boot
    # check looks: slot 0 holds tracking id 700 at (700, 700).
    "remarkable2-held": {
        "model": "reMarkable 2.0",
        "nodes": [
            Node("power", "30370000.snvs:snvs-powerkey", [KEY["POWER"]]),
            wacom(20967, 15725),
            mt_touch("pt_mt", 1403, 1871, btn_touch=False, held={0: 700}),
        ],
        "supplies": {"max77818_battery": BATTERY, "max77818-charger": {"type": "Mains", "online": "1"}},
        "lights": [],
        "classes": REMARKABLE_CLASSES,
    },
    "paper-pure": {
        "model": "reMarkable Tatsu",
        "nodes": [
            Node("power", "snvs-pwrkey", [KEY["POWER"]]),
            wacom(15725, 20967),
            mt_touch("pt_mt", 1403, 1871, btn_touch=False),
            accelerometer("accelerometer"),
        ],
        "supplies": {"max77818_battery": BATTERY, "max77818-charger": {"type": "Mains", "online": "0"}},
        "lights": [],
        "classes": REMARKABLE_CLASSES,
    },
    # A board with no profile: everything falls back, and its touch panel
    # speaks protocol A with BTN_TOUCH.
    "unsupported-board": {
        "model": "Generic i.MX board",
        "nodes": [mt_touch("generic-ts", 4095, 4095, btn_touch=True, protocol_b=False)],
        "supplies": {},
        "lights": [],
    },
}

# Devices that can be plugged into any testbed, at nodes no testbed uses.
ACCESSORIES = {
    "usb-keyboard": (8, Node("keyboard", "USB Keyboard",
                             [KEY["ESC"], KEY["ENTER"], KEY["SPACE"], KEY["LEFT"], KEY["RIGHT"], KEY["UP"],
                              KEY["DOWN"]] + LETTERS, bus=0x03)),
    "page-turner": (9, Node("turner", "BT Page Turner",
                            [KEY["VOLUMEUP"], KEY["VOLUMEDOWN"], KEY["PLAYPAUSE"], KEY["NEXTSONG"],
                             KEY["PREVIOUSSONG"], KEY["ENTER"]], bus=0x05)),
    # The hall sensor under a sleep cover's magnet: a switch node reporting
    # SW_LID, as the Kobo's and the folio covers' sensors do.
    "cover-switch": (10, Node("cover", "gpio-hall-sensor", switches=[SW_LID])),
}


# ----- event files -----

def frames(*frames_, start=0.0, step=0.02):
    """Each frame is a list of (type, code, value); a SYN_REPORT ends it."""
    out, t = [], start
    for f in frames_:
        for rec in f:
            out.append((t, rec))
        out.append((t, (EV_SYN, SYN_REPORT, 0)))
        t += step
    return out


def at(t, *recs):
    return [(t, r) for r in recs] + [(t, (EV_SYN, SYN_REPORT, 0))]


def mt(slot=None, tid=None, x=None, y=None):
    recs = []
    if slot is not None:
        recs.append((EV_ABS, ABS["MT_SLOT"], slot))
    if tid is not None:
        recs.append((EV_ABS, ABS["MT_TRACKING_ID"], tid))
    if x is not None:
        recs.append((EV_ABS, ABS["MT_POSITION_X"], x))
    if y is not None:
        recs.append((EV_ABS, ABS["MT_POSITION_Y"], y))
    return recs


def key(code, value):
    return [(EV_KEY, code, value)]


def pen(x=None, y=None, tool=None, touch=None, rubber=None):
    recs = []
    if tool is not None:
        recs.append((EV_KEY, KEY["BTN_TOOL_PEN"], tool))
    if rubber is not None:
        recs.append((EV_KEY, KEY["BTN_TOOL_RUBBER"], rubber))
    if x is not None:
        recs.append((EV_ABS, ABS["X"], x))
    if y is not None:
        recs.append((EV_ABS, ABS["Y"], y))
    if touch is not None:
        recs.append((EV_KEY, KEY["BTN_TOUCH"], touch))
    return recs


# How each testbed's touch axes land on its panel (the device profiles'
# touch_mirror_x and touch_mirror_y; orvell-platform/src/profile.cpp): a
# window point becomes a raw point through these, so a recorded tap lands on
# the window point only when the program mirrors as the device does.
TOUCH_MIRROR = {
    "kobo-libra2": (True, False),
    "remarkable1": (True, True),
    "remarkable2": (False, True),
    "paper-pure": (False, False),
}
PANEL = {"kobo-libra2": (1264, 1680), "remarkable1": (1404, 1872), "remarkable2": (1404, 1872),
         "paper-pure": (1404, 1872)}


def window_point(device, x, y):
    """The raw touch point of a window point on an unrotated panel."""
    touch = next(n for n in DEVICES[device]["nodes"] if n.role == "touch")
    (x_min, x_max), (y_min, y_max) = touch.axes[ABS["MT_POSITION_X"]][:2], touch.axes[ABS["MT_POSITION_Y"]][:2]
    width, height = PANEL[device]
    mirror_x, mirror_y = TOUCH_MIRROR[device]
    if mirror_x:
        x = width - 1 - x
    if mirror_y:
        y = height - 1 - y
    # The programs scale raw to pixels over (size - 1); rounding up keeps the
    # truncating way back on the same pixel.
    raw_x = x_min + -(-x * (x_max - x_min) // (width - 1))
    raw_y = y_min + -(-y * (y_max - y_min) // (height - 1))
    return raw_x, raw_y


def session_point(device, x, y):
    """The raw touch point of a point of the session's window, which is laid
    out 1264 wide and shown scaled to the panel's width."""
    scale = PANEL[device][0] / 1264
    return window_point(device, int(round(x * scale)), int(round(y * scale)))


def fingers_stroke(device, fingers, tid, start):
    """Fingers on the glass at once, each (points, land, lift): a finger lands
    `land` s after `start` on its first point, glides to its last point while
    every finger is down (a move each 5 px of the farthest travel, all the
    fingers' moves of a moment in one frame) and lifts `lift` s after
    `start`; finger i is slot i. The records, and the moment the last lifts."""
    raw = [([session_point(device, x, y) for x, y in points], land, lift) for points, land, lift in fingers]
    events = {}  # moment -> records, in slot order

    def put(moment, recs):
        events.setdefault(round(moment, 6), []).extend(recs)

    for slot, (path, land, lift) in enumerate(raw):
        put(start + land, mt(slot, tid + slot, *path[0]))
        put(start + lift, mt(slot, -1))
    together, apart = max(f[1] for f in raw), min(f[2] for f in raw)
    travel = max(max(abs(p[-1][0] - p[0][0]), abs(p[-1][1] - p[0][1])) for p, _, _ in raw)
    moves = max(1, -(-travel // 5)) if travel else 0
    for k in range(1, moves + 1):
        moment = start + together + (apart - together) * k / (moves + 1)
        for slot, (path, _, _) in enumerate(raw):
            (x0, y0), (x1, y1) = path[0], path[-1]
            put(moment, mt(slot, x=x0 + (x1 - x0) * k // moves, y=y0 + (y1 - y0) * k // moves))
    recs = []
    for moment in sorted(events):
        recs += at(moment, *events[moment])
    return recs, start + max(f[2] for f in raw)


def session_strokes(device, strokes, start=0.1, gap=1.5):
    """Strokes of the session's window points, one after another `gap` s
    apart: each is a list of points, a tap when it holds one, or fingers
    down together (fingers_stroke), the next stroke `gap` s after the last
    lifts."""
    recs, t = [], start
    for n, points in enumerate(strokes):
        if points is None:
            t += gap
            continue
        if isinstance(points, str):
            recs.append((t, ("hold", points)))
            t += gap
            continue
        if isinstance(points, tuple):
            made, ended = fingers_stroke(device, points, 161 + 2 * n, t)
            recs += made
            t = ended + gap
            continue
        raw = [session_point(device, x, y) for x, y in points]
        path = [raw[0]]
        for (x0, y0), (x1, y1) in zip(raw, raw[1:]):
            path += [(x0 + (x1 - x0) * k // 4, y0 + (y1 - y0) * k // 4) for k in range(1, 5)]
        recs += frames(mt(0, 61 + n, *path[0]), *[mt(x=x, y=y) for x, y in path[1:]], mt(tid=-1), start=t)
        t += gap
    return recs


def window_taps(device, points, start=0.1, gap=0.5):
    """Taps on window points of an unrotated panel, `gap` s apart."""
    recs, t = [], start
    for n, (x, y) in enumerate(points):
        recs += frames(mt(0, 71 + n, *window_point(device, x, y)), mt(tid=-1), start=t)
        t += gap
    return recs


# The calculator's keys on the reMarkable 2's 1404 x 1872 window: 325 px
# columns from x 52, 150 px rows from y 952; the middle of key i.
def calculator_key(i):
    return (52 + 325 * (i % 4) + 162, 952 + 150 * (i // 4) + 75)


CALCULATOR_KEYS = {"MS": 3, "C": 4, "÷": 7, "×": 11, "4": 12, "+": 19, "1": 16, "2": 17, "3": 18, "0": 21,
                   "=": 23}


def calculator_taps(keys):
    return window_taps("remarkable2", [calculator_key(CALCULATOR_KEYS[k]) for k in keys.split()])
def window_stroke(device, points, tid, start=0.1):
    """One stroke of an app window's points (the window the panel's size):
    a tap when it holds one point, else a drag with four moves between two
    points."""
    raw = [window_point(device, x, y) for x, y in points]
    path = [raw[0]]
    for (x0, y0), (x1, y1) in zip(raw, raw[1:]):
        path += [(x0 + (x1 - x0) * k // 4, y0 + (y1 - y0) * k // 4) for k in range(1, 5)]
    return frames(mt(0, tid, *path[0]), *[mt(x=x, y=y) for x, y in path[1:]], mt(tid=-1), start=start)


def describe_fingers(fingers):
    return " and ".join("a finger from (%g, %g) to (%g, %g), down %g s to %g s" % (f[0][0] + f[0][-1] + f[1:])
                        for f in fingers)


def describe_strokes(strokes):
    return ", then ".join("a pause" if p is None else ("a hold until %s is there" % p) if isinstance(p, str) else
                          describe_fingers(p) if isinstance(p, tuple) else
                          ("a tap on (%g, %g)" % p[0]) if len(p) == 1 else
                          "a drag through " + " ".join("(%g, %g)" % q for q in p) for p in strokes)


# Coordinates stay inside the smallest touch panel (the reMarkable 1's
# 768 x 1024) so every file plays on every testbed.
EVENTS = {
    # The reader's own turns, on the reMarkable 2's glass (1404 x 1872): past
    # the smallest panel, since a page turn is a tap in the outer thirds.
    "reader-turns-b": ("on the reMarkable 2's glass: a tap at (1200, 900), a swipe from (1100, 900) to (300, 900) "
                       "1.5 s later, a tap at (200, 900) 1.5 s after that",
                       frames(mt(0, 21, 1200, 900), mt(tid=-1), start=0.1) +
                       frames(mt(0, 22, 1100, 900), mt(x=900), mt(x=700), mt(x=500), mt(x=300), mt(tid=-1),
                              start=1.6) +
                       frames(mt(0, 23, 200, 900), mt(tid=-1), start=3.1)),
    # The boot chooser's question on the reMarkable 2's glass, whose y runs
    # against the panel's (raw y 1500 is panel row 371, raw y 500 row 1371).
    # The held finger of remarkable2-held lifts at once; the tap comes 4 s
    # later, once the question is on the glass. The first record stands at
    # 0 s because umockdev replays from the first record, not from 0.
    "chooser-upper-b": ("on the reMarkable 2's glass: slot 0 lifts at 0.5 s, a tap in the upper half at raw "
                        "(700, 1500) at 4 s",
                        at(0.0) + frames(mt(0, -1), start=0.5) + frames(mt(0, 31, 700, 1500), mt(tid=-1), start=4.0)),
    "chooser-lower-b": ("on the reMarkable 2's glass: slot 0 lifts at 0.5 s, a tap in the lower half at raw "
                        "(700, 500) at 4 s",
                        at(0.0) + frames(mt(0, -1), start=0.5) + frames(mt(0, 32, 700, 500), mt(tid=-1), start=4.0)),
    "lift-b": ("a contact in slot 0 ends (tracking id -1), nothing else",
               frames(mt(0, -1), start=0.1)),
    # An app's end-to-end run: window points, through the reMarkable 2's y
    # mirroring. A program that mirrored only x would see both taps near the
    # top of the window.
    "app-taps-rm2": ("on the reMarkable 2's glass: a tap on the window point (702, 1472), then 1.5 s later one "
                     "on (300, 60)",
                     frames(mt(0, 31, *window_point("remarkable2", 702, 1472)), mt(tid=-1), start=0.1) +
                     frames(mt(0, 32, *window_point("remarkable2", 300, 60)), mt(tid=-1), start=1.6)),
    # The sudoku game on the reMarkable 2 (window 1404 x 1872, seed 1 at
    # Steady): cell 0 selected and a 4 typed, cell 10 selected, Pencil on and
    # a 5 noted there, then Check; 0.8 s apart.
    "sudoku-play-rm2": ("on the reMarkable 2's glass, 0.8 s apart: taps on the sudoku window's points (137, 313) "
                        "cell 0, (546, 1677) digit 4, (278, 454) cell 10, (140, 1807) Pencil, (702, 1677) digit 5, "
                        "(420, 1807) Check",
                        [r for k, (x, y) in enumerate([(137, 313), (546, 1677), (278, 454), (140, 1807),
                                                       (702, 1677), (420, 1807)])
                         for r in frames(mt(0, 71 + k, *window_point("remarkable2", x, y)), mt(tid=-1),
                                         start=0.1 + 0.8 * k)]),
    # A sudoku tap on New (window point (1262, 1807)) on the reMarkable 2.
    "sudoku-new-rm2": ("on the reMarkable 2's glass: a tap on the sudoku window's point (1262, 1807), the New key",
                       frames(mt(0, 81, *window_point("remarkable2", 1262, 1807)), mt(tid=-1), start=0.1)),
    # The sudoku game on the reMarkable 2: the Level key (window point
    # (980, 1807)), then 0.8 s later the Pencil key (140, 1807).
    "sudoku-level-rm2": ("on the reMarkable 2's glass: taps on the sudoku window's points (980, 1807) the Level key "
                         "and 0.8 s later (140, 1807) the Pencil key",
                         frames(mt(0, 85, *window_point("remarkable2", 980, 1807)), mt(tid=-1), start=0.1) +
                         frames(mt(0, 86, *window_point("remarkable2", 140, 1807)), mt(tid=-1), start=0.9)),
    # The sudoku window's back control on the reMarkable 2 (window point
    # (300, 60)).
    "sudoku-back-rm2": ("on the reMarkable 2's glass: a tap on the sudoku window's point (300, 60), the back control",
                        frames(mt(0, 87, *window_point("remarkable2", 300, 60)), mt(tid=-1), start=0.1)),
    # The chess game on the reMarkable 2 (window 1404 x 1872: 162 px squares
    # from (54, 307), the controls 468 wide from y 1722): e2 then e4, 0.8 s
    # apart; the strength then Undo; New game; the back control.
    "chess-e2e4-rm2": ("on the reMarkable 2's glass, 0.8 s apart: taps on the chess window's points (783, 1360) e2 "
                       "and (783, 1036) e4",
                       frames(mt(0, 141, *window_point("remarkable2", 783, 1360)), mt(tid=-1), start=0.1) +
                       frames(mt(0, 142, *window_point("remarkable2", 783, 1036)), mt(tid=-1), start=0.9)),
    "chess-controls-rm2": ("on the reMarkable 2's glass, 0.8 s apart: taps on the chess window's points (702, 1797) "
                           "the strength and (234, 1797) Undo",
                           frames(mt(0, 143, *window_point("remarkable2", 702, 1797)), mt(tid=-1), start=0.1) +
                           frames(mt(0, 144, *window_point("remarkable2", 234, 1797)), mt(tid=-1), start=0.9)),
    "chess-new-game-rm2": ("on the reMarkable 2's glass: a tap on the chess window's point (1170, 1797), New game",
                           frames(mt(0, 145, *window_point("remarkable2", 1170, 1797)), mt(tid=-1), start=0.1)),
    "chess-back-rm2": ("on the reMarkable 2's glass: a tap on the chess window's point (300, 60), the back control",
                       frames(mt(0, 146, *window_point("remarkable2", 300, 60)), mt(tid=-1), start=0.1)),
    # The chess window's light popover on the Kobo Libra 2 held landscape
    # with its buttons up (window 1264 x 1680, half a turn from the panel's
    # own order): "Light", the brightness slider's upper knob, then a tap
    # outside the card.
    "chess-light-kobo": ("on the Kobo Libra 2's glass, 1.5 s apart: taps on the chess window's points (1100, 60) "
                         "Light, (1109, 290) the brightness knob up, (200, 1000) outside the light card",
                         [r for k, (x, y) in enumerate([(1100, 60), (1109, 290), (200, 1000)])
                          for r in frames(mt(0, 147 + k, *window_point("kobo-libra2", 1263 - x, 1679 - y)), mt(tid=-1),
                                          start=0.1 + 1.5 * k)]),
    # The sudoku window's light sheet on the Kobo Libra 2 held landscape with
    # its buttons up (window 1264 x 1680, half a turn from the panel's own
    # order): "Light", the brightness slider's upper knob, then a tap outside
    # the card.
    "sudoku-light-kobo": ("on the Kobo Libra 2's glass, 1.5 s apart: taps on the sudoku window's points (1100, 60) "
                          "Light, (1109, 290) the brightness knob up, (200, 1000) outside the light card",
                          [r for k, (x, y) in enumerate([(1100, 60), (1109, 290), (200, 1000)])
                           for r in frames(mt(0, 91 + k, *window_point("kobo-libra2", 1263 - x, 1679 - y)), mt(tid=-1),
                                           start=0.1 + 1.5 * k)]),
    # The calculator's keys, tapped half a second apart on the reMarkable 2's
    # glass (window points through its y mirroring), and its back control.
    "calculator-sum-rm2": ("on the reMarkable 2's glass: the calculator's keys 1 2 + 3 × 4, half a second apart",
                           calculator_taps("1 2 + 3 × 4")),
    "calculator-equals-rm2": ("on the reMarkable 2's glass: the calculator's keys = and MS, half a second apart",
                              calculator_taps("= MS")),
    "calculator-divide-by-zero-rm2": ("on the reMarkable 2's glass: the calculator's keys ÷ 0 =, half a second "
                                      "apart", calculator_taps("÷ 0 =")),
    "calculator-one-rm2": ("on the reMarkable 2's glass: one tap on the calculator's key 1",
                           calculator_taps("1")),
    "calculator-back-rm2": ("on the reMarkable 2's glass: a tap on the calculator's back control (300, 60)",
                            window_taps("remarkable2", [(300, 60)])),
    # The calculator's light sheet on the Kobo Libra 2's glass (1264 x 1680,
    # x mirrored): the header's "Light" control, the brightness slider's
    # right end button, a drag along its track to 70 %, a tap beside the card.
    "calculator-light-kobo": ("on the Kobo Libra 2's glass: a tap on the calculator's Light control (1150, 60)",
                              window_taps("kobo-libra2", [(1150, 60)])),
    "calculator-brighter-kobo": ("on the Kobo Libra 2's glass: a tap on the light sheet's brightness end button "
                                 "(1109, 290)", window_taps("kobo-libra2", [(1109, 290)])),
    "calculator-drag-kobo": ("on the Kobo Libra 2's glass: a drag along the brightness track from (600, 290) to "
                             "(875, 290), 70 % of it",
                             frames(mt(0, 81, *window_point("kobo-libra2", 600, 290)),
                                    *[mt(x=window_point("kobo-libra2", x, 290)[0]) for x in (650, 700, 800, 875)],
                                    mt(tid=-1), start=0.1)),
    "calculator-outside-kobo": ("on the Kobo Libra 2's glass: a tap beside the light sheet's card (200, 1500)",
                                window_taps("kobo-libra2", [(200, 1500)])),
    # The solitaire app on the reMarkable 2 (a 1404 x 1872 window: cards
    # 168 x 235, the tableau from y 699), one stroke a file so the test sends
    # each when the last one's effect is on the glass.
    "solitaire-rm2-stock": ("on the reMarkable 2's glass: a tap on the solitaire window's stock, point (148, 527)",
                            window_stroke("remarkable2", [(148, 527)], 71)),
    "solitaire-rm2-card": ("on the reMarkable 2's glass: a tap on the face-up card over one face-down card of "
                           "the second pile, point (332, 823)",
                           window_stroke("remarkable2", [(332, 823)], 72)),
    "solitaire-rm2-destination": ("on the reMarkable 2's glass: a tap on the first pile's only card, point "
                                  "(148, 799)", window_stroke("remarkable2", [(148, 799)], 73)),
    "solitaire-rm2-undo": ("on the reMarkable 2's glass: a tap on the Undo button, point (640, 294)",
                           window_stroke("remarkable2", [(640, 294)], 74)),
    "solitaire-rm2-swipe": ("on the reMarkable 2's glass: a swipe up on the tableau from (1000, 1500) to "
                            "(1000, 1200)", window_stroke("remarkable2", [(1000, 1500), (1000, 1200)], 75)),
    "solitaire-rm2-new-game": ("on the reMarkable 2's glass: a tap on the New game button, point (1150, 294)",
                               window_stroke("remarkable2", [(1150, 294)], 76)),
    "solitaire-rm2-keep-playing": ("on the reMarkable 2's glass: a tap on the dialog's Keep playing, point "
                                   "(420, 1034)", window_stroke("remarkable2", [(420, 1034)], 77)),
    "solitaire-rm2-confirm": ("on the reMarkable 2's glass: a tap on the dialog's New game, point (980, 1034)",
                              window_stroke("remarkable2", [(980, 1034)], 78)),
    "solitaire-rm2-back": ("on the reMarkable 2's glass: a tap on the back control, point (300, 60)",
                           window_stroke("remarkable2", [(300, 60)], 79)),
    # The session's window on the reMarkable 2: a tap on its window point
    # (190, 250), the far corner of a page header's back zone (200 x 100 from
    # (0, 160)): a program that did not divide the panel point by the
    # window's scale (1404 / 1264) would land past the zone.
    "session-back-rm2": ("on the reMarkable 2's glass: a tap on the session window's point (190, 250), panel "
                         "point (211, 278)",
                         frames(mt(0, 41, *session_point("remarkable2", 190, 250)), mt(tid=-1), start=0.1)),
    # The minesweeper on the reMarkable 2's glass (window 1404 x 1872, a
    # Small board of 141-pixel cells from (67, 400)): the first tap on the
    # middle cell, a 0.8 s hold on the cell of column 0, row 1, a tap on
    # column 1, row 0; "New game" (923, 294) then the question's "New game"
    # (1000, 1034); "Large" (655, 294) then the same answer.
    "minesweeper-first-tap-rm2": ("on the reMarkable 2's glass: a tap on the window point (701, 1034)",
                                  frames(mt(0, 71, *window_point("remarkable2", 701, 1034)), mt(tid=-1), start=0.1)),
    "minesweeper-hold-rm2": ("on the reMarkable 2's glass: a finger held 0.8 s on the window point (137, 611)",
                             frames(mt(0, 72, *window_point("remarkable2", 137, 611)), start=0.1) +
                             frames(mt(tid=-1), start=0.9)),
    "minesweeper-chord-rm2": ("on the reMarkable 2's glass: a tap on the window point (278, 470)",
                              frames(mt(0, 73, *window_point("remarkable2", 278, 470)), mt(tid=-1), start=0.1)),
    "minesweeper-back-rm2": ("on the reMarkable 2's glass: a tap on the window point (300, 60), the back control",
                             frames(mt(0, 81, *window_point("remarkable2", 300, 60)), mt(tid=-1), start=0.1)),
    "minesweeper-new-game-rm2": ("on the reMarkable 2's glass: a tap on the window point (923, 294), then 1.5 s "
                                 "later one on (1000, 1034)",
                                 frames(mt(0, 74, *window_point("remarkable2", 923, 294)), mt(tid=-1), start=0.1) +
                                 frames(mt(0, 75, *window_point("remarkable2", 1000, 1034)), mt(tid=-1), start=1.6)),
    "minesweeper-large-rm2": ("on the reMarkable 2's glass: a tap on the window point (655, 294), then 1.5 s "
                              "later one on (1000, 1034)",
                              frames(mt(0, 76, *window_point("remarkable2", 655, 294)), mt(tid=-1), start=0.1) +
                              frames(mt(0, 77, *window_point("remarkable2", 1000, 1034)), mt(tid=-1), start=1.6)),
    # The minesweeper's light on the Kobo Libra 2's glass. The panel is
    # natively landscape and the app's window stands on it turned a quarter
    # (1680 x 1264): its point (X, Y) is the panel point (1263 - Y, X).
    # "Light" at (1500, 60), the brightness track on the card at (1400,
    # 290), then the backdrop beside the card at (600, 1000).
    "minesweeper-light-open-kobo": ("on the Kobo Libra 2's glass: a tap on the turned window's point (1500, 60)",
                                    frames(mt(0, 78, *window_point("kobo-libra2", 1263 - 60, 1500)), mt(tid=-1),
                                           start=0.1)),
    "minesweeper-light-slide-kobo": ("on the Kobo Libra 2's glass: a tap on the turned window's point (1400, 290)",
                                     frames(mt(0, 79, *window_point("kobo-libra2", 1263 - 290, 1400)), mt(tid=-1),
                                            start=0.1)),
    "minesweeper-light-close-kobo": ("on the Kobo Libra 2's glass: a tap on the turned window's point (600, 1000)",
                                     frames(mt(0, 80, *window_point("kobo-libra2", 1263 - 1000, 600)), mt(tid=-1),
                                            start=0.1)),
    # The file manager on the reMarkable 2's glass (its window laid out
    # 1264 x 1680 and drawn scaled to the panel): a tap on the first row of
    # the page (400, 363), a swipe up over the list from (600, 1200) to
    # (600, 700), a tap on the more button's zone (1100, 130).
    "files-first-row-rm2": ("on the reMarkable 2's glass: a tap on the Files window's point (400, 363)",
                            session_strokes("remarkable2", [[(400, 363)]])),
    "files-swipe-up-rm2": ("on the reMarkable 2's glass: a swipe on the Files window from (600, 1200) to (600, 700)",
                           session_strokes("remarkable2", [[(600, 1200), (600, 700)]])),
    # A row's menu and its "Delete", then the card's "Delete": the dots of
    # the second row (1100, 499), the menu's third item (863, 545), the
    # card's button (422, 960).
    "files-delete-second-row-rm2": ("on the reMarkable 2's glass: taps on the Files window's points (1100, 499), "
                                    "(863, 545) and (422, 960), 1.5 s apart",
                                    session_strokes("remarkable2", [[(1100, 499)], [(863, 545)], [(422, 960)]])),
    # "Rename" from the third row's menu (1100, 635) then (863, 500), the
    # on-screen keys "o" (1038, 1230) and "p" (1180, 1230), the sheet's
    # "Rename" (842, 678).
    "files-rename-third-row-rm2": ("on the reMarkable 2's glass: taps on the Files window's points (1100, 635), "
                                   "(863, 500), (1038, 1230), (1180, 1230) and (842, 678), 1.5 s apart",
                                   session_strokes("remarkable2", [[(1100, 635)], [(863, 500)], [(1038, 1230)],
                                                                   [(1180, 1230)], [(842, 678)]])),
    # "Move" from the third row's menu (1100, 635) then (863, 589), then the
    # Move page's second folder (400, 539).
    "files-move-third-row-rm2": ("on the reMarkable 2's glass: taps on the Files window's points (1100, 635), "
                                 "(863, 589) and (400, 539), 1.5 s apart",
                                 session_strokes("remarkable2", [[(1100, 635)], [(863, 589)], [(400, 539)]])),
    # A swipe up that starts on the rows' dots column, (1193, 1200) to
    # (1193, 700).
    "files-swipe-dots-rm2": ("on the reMarkable 2's glass: a swipe on the Files window from (1193, 1200) to "
                             "(1193, 700)",
                             session_strokes("remarkable2", [[(1193, 1200), (1193, 700)]])),
    "files-more-rm2": ("on the reMarkable 2's glass: a tap on the Files window's point (1100, 130)",
                       session_strokes("remarkable2", [[(1100, 130)]])),
    "tap-b": ("a protocol B tap at (300, 400)",
              frames(mt(0, 11, 300, 400), mt(tid=-1), start=0.1)),
    "swipe-b": ("a protocol B swipe from (100, 500) to (600, 500)",
                frames(mt(0, 12, 100, 500), mt(x=200), mt(x=300), mt(x=400), mt(x=500), mt(x=600), mt(tid=-1),
                       start=0.1)),
    "pinch-b": ("two fingers at (200, 300) and (500, 300) spread to (100, 300) and (600, 300), then lift",
                frames(mt(0, 13, 200, 300), mt(1, 14, 500, 300), mt(0, x=150) + mt(1, x=550),
                       mt(0, x=100) + mt(1, x=600), mt(1, -1), mt(0, -1), start=0.1)),
    "drop-b": ("a protocol B finger down at (250, 350), moved, then the kernel drops events",
               frames(mt(0, 15, 250, 350), mt(x=260), [(EV_SYN, SYN_DROPPED, 0)], mt(x=270), mt(tid=-1),
                      start=0.1)),
    "tap-a": ("a protocol A tap with BTN_TOUCH at (1000, 2000)",
              frames(key(KEY["BTN_TOUCH"], 1) + mt(x=1000, y=2000) + [(EV_SYN, SYN_MT_REPORT, 0)],
                     key(KEY["BTN_TOUCH"], 0) + [(EV_SYN, SYN_MT_REPORT, 0)], start=0.1)),
    "pinch-a": ("protocol A: two contacts 300 apart, then 500 apart, then one, then none",
                frames(key(KEY["BTN_TOUCH"], 1) + mt(x=1000, y=1000) + [(EV_SYN, SYN_MT_REPORT, 0)] +
                       mt(x=1300, y=1000) + [(EV_SYN, SYN_MT_REPORT, 0)],
                       mt(x=1000, y=1000) + [(EV_SYN, SYN_MT_REPORT, 0)] + mt(x=1500, y=1000) +
                       [(EV_SYN, SYN_MT_REPORT, 0)],
                       mt(x=1000, y=1000) + [(EV_SYN, SYN_MT_REPORT, 0)],
                       key(KEY["BTN_TOUCH"], 0) + [(EV_SYN, SYN_MT_REPORT, 0)], start=0.1)),
    "pen-stroke": ("the pen hovers, writes from digitiser (4000, 3000) to (6000, 3000), lifts and leaves",
                   frames(pen(4000, 3000, tool=1), pen(touch=1), pen(x=5000), pen(x=6000), pen(touch=0),
                          pen(tool=0), start=0.1, step=0.01)),
    "pen-eraser": ("the eraser end touches the glass at digitiser (5000, 5000) and leaves",
                   frames(pen(5000, 5000, rubber=1), pen(touch=1), pen(x=5100), pen(touch=0), pen(rubber=0),
                          start=0.1, step=0.01)),
    "page-forward": ("a short press of the forward page key (KEY_F24)",
                     at(0.1, (EV_KEY, KEY["F24"], 1)) + at(0.2, (EV_KEY, KEY["F24"], 0))),
    "page-back-long": ("the back page key (KEY_F23) held for a second",
                       at(0.1, (EV_KEY, KEY["F23"], 1)) + at(1.1, (EV_KEY, KEY["F23"], 0))),
    "screenshot-chord": ("both page keys pressed 300 ms apart and held for 1.2 s",
                         at(0.1, (EV_KEY, KEY["F23"], 1)) + at(0.4, (EV_KEY, KEY["F24"], 1)) +
                         at(1.7, (EV_KEY, KEY["F23"], 0)) + at(1.8, (EV_KEY, KEY["F24"], 0))),
    "home": ("a press of the Home key",
             at(0.1, (EV_KEY, KEY["HOME"], 1)) + at(0.2, (EV_KEY, KEY["HOME"], 0))),
    "power": ("a short push of the power key",
              at(0.1, (EV_KEY, KEY["POWER"], 1)) + at(0.2, (EV_KEY, KEY["POWER"], 0))),
    "left-right": ("the reMarkable 1's left then right key",
                   at(0.1, (EV_KEY, KEY["LEFT"], 1)) + at(0.15, (EV_KEY, KEY["LEFT"], 0)) +
                   at(0.2, (EV_KEY, KEY["RIGHT"], 1)) + at(0.25, (EV_KEY, KEY["RIGHT"], 0))),
    "cover-close": ("the sleep cover closes (SW_LID 1)",
                    at(0.1, (EV_SW, SW_LID, 1))),
    "volume-down": ("a remote's volume-down key",
                    at(0.1, (EV_KEY, KEY["VOLUMEDOWN"], 1)) + at(0.2, (EV_KEY, KEY["VOLUMEDOWN"], 0))),
    "type-hi": ("typing h, i on a keyboard",
                at(0.1, (EV_KEY, 35, 1)) + at(0.15, (EV_KEY, 35, 0)) + at(0.2, (EV_KEY, 23, 1)) +
                at(0.25, (EV_KEY, 23, 0))),
}

# The focus timer's controls on the reMarkable 2 (a 1404 x 1872 window),
# one tap a file so a test can look at the glass between them.
for _name, (_x, _y, _what) in {
        "pomodoro-start-rm2": (702, 1333, "the main button"),
        "pomodoro-settings-rm2": (1250, 60, "Settings in the header"),
        "pomodoro-short-plus-rm2": (1280, 515, "the short break's plus in the settings sheet"),
        "pomodoro-back-rm2": (300, 60, "the header's back control"),
        "pomodoro-break-rm2": (1020, 317, "Break in the phase selector"),
        "pomodoro-keep-rm2": (394, 1042, "Keep timer in the confirmation")}.items():
    EVENTS[_name] = ("on the reMarkable 2's glass: a tap on the window point (%d, %d), %s" % (_x, _y, _what),
                     frames(mt(0, 51, *window_point("remarkable2", _x, _y)), mt(tid=-1), start=0.1))


def events_text(description, recs):
    lines = ["# EVEMU 1.3", "# " + description]
    for t, rec in recs:
        sec = int(t)
        usec = int(round((t - sec) * 1e6))
        if rec[0] == "hold":
            # Read by the testbeds' replayer (fanout.py); a comment, and so a
            # pause, to umockdev's.
            lines.append("# hold-until %d.%06d %s" % (sec, usec, rec[1]))
            continue
        typ, code, value = rec
        lines.append("E: %d.%06d %04x %04x %d" % (sec, usec, typ, code, value))
    return "\n".join(lines) + "\n"


def write(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o644)


def session_touches(argv):
    """--session-touches [--gap S] DEVICE OUT STROKE...: writes one event file."""
    gap = 1.5
    if argv[:1] == ["--gap"] and len(argv) > 1:
        try:
            gap = float(argv[1])
        except ValueError:
            sys.exit("the gap is a number of seconds")
        argv = argv[2:]
    if len(argv) < 3 or argv[0] not in PANEL or not gap > 0:
        sys.exit("usage: generate.py --session-touches [--gap S] DEVICE OUT STROKE... (STROKE: x,y or x,y;x,y;... or - or until:PATH)")
    device, out = argv[0], argv[1]
    def points_of(text):
        return [tuple(float(v) for v in p.split(",")) for p in text.split(";")]

    def finger_of(text):
        path, _, when = text.partition("@")
        land, lift = (float(v) for v in when.split(",")) if when else (0.0, 0.5)
        return points_of(path), land, lift

    try:
        strokes = [None if a == "-" else a[len("until:"):] if a.startswith("until:") else
                   tuple(finger_of(f) for f in a.split("|")) if "|" in a or "@" in a else
                   points_of(a) for a in argv[2:]]
    except ValueError:
        sys.exit("a stroke is x,y or x,y;x,y;... or fingers x,y;x,y@LAND,LIFT|x,y;x,y@LAND,LIFT")
    if any(len(q) != 2 for p in strokes if isinstance(p, list) for q in p) or \
            any(len(q) != 2 for p in strokes if isinstance(p, tuple) for f in p for q in f[0]):
        sys.exit("a point is x,y")
    if any(not 0 <= f[1] < f[2] for p in strokes if isinstance(p, tuple) for f in p):
        sys.exit("a finger lands before it lifts")
    write(out, events_text("on the " + device + " glass, %g s apart: " % gap + describe_strokes(strokes) +
                           " of the session's window", session_strokes(device, strokes, gap=gap)))


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--session-touches":
        session_touches(sys.argv[2:])
        return
    for device, desc in DEVICES.items():
        d = os.path.join(HERE, device)
        os.makedirs(d, mode=0o755, exist_ok=True)
        write(os.path.join(d, "model"), desc["model"] + "\n")
        umockdev, roles = [], []
        for i, node in enumerate(desc["nodes"]):
            path = "/dev/input/event%d" % i
            umockdev.append(input_umockdev(i, node))
            write(os.path.join(d, "event%d.ioctl" % i), ioctl_text(path, node))
            roles.append("%s event%d" % (node.role, i))
        for name, attrs in desc["supplies"].items():
            umockdev.append(supply_umockdev(name, attrs))
        for name, mx, cur in desc["lights"]:
            umockdev.append(backlight_umockdev(name, mx, cur))
        for c in desc.get("classes", []):
            umockdev.append(class_umockdev(*c))
        write(os.path.join(d, "device.umockdev"), "".join(umockdev))
        write(os.path.join(d, "nodes"), "\n".join(roles) + "\n")
        if "framebuffer" in desc:
            write(os.path.join(d, "fb"), framebuffer_text(device, desc["framebuffer"]))
    a = os.path.join(HERE, "accessories")
    os.makedirs(a, mode=0o755, exist_ok=True)
    for name, (index, node) in ACCESSORIES.items():
        write(os.path.join(a, name + ".umockdev"), input_umockdev(index, node))
        write(os.path.join(a, name + ".ioctl"), ioctl_text("/dev/input/event%d" % index, node))
    e = os.path.join(HERE, "events")
    os.makedirs(e, mode=0o755, exist_ok=True)
    for name, (description, recs) in EVENTS.items():
        write(os.path.join(e, name + ".events"), events_text(description, recs))


if __name__ == "__main__":
    main()
