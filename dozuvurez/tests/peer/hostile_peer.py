#!/usr/bin/python3
"""Hostile DozuvUrez peers for the network tests, written from the protocols
(HTTP/2 and HPACK as RFC 9113 and 7541 give them, TLS through Python's ssl).
Each prints what it saw as plain lines on standard output.

  hpack-flood   one connection: a header put into the HPACK table once, then
                HEADERS frames that refer to it thousands of times each
  hpack-load    HTTP/2 connections from many source addresses, each sending
                whole HEADERS frames of one-byte references to one table
                entry (or, with --literal, as many bytes of literal fields)
                at a pace, each opened again when the server ends it, until
                a file is there (--until) and the server has ended --ends of
                each one's connections; says "steady" once --steady heads
                are out
  heads         HTTP/1.1 GETs whose heads are of the sizes given, or never end
  registers     v2 registers from many fresh certificates with huge aliases
  hold          many TCP connections from one source address that say nothing,
                each reopened as soon as the server closes it
  early         an upload body far beyond what the route reads, then a
                register on the same HTTP/2 connection
  tiny-frames   a POST whose body goes in DATA frames of one byte each
  chunked       HTTP/1.1 registers whose chunked body leaves a line open for
                ever: a chunk extension or a trailer without its line end
  h2-hold       HTTP/2 connections from many source addresses that open a
                header block and never end it, or shut their window and ask
                for 32 answers, then say nothing; each reopened when closed;
                for --seconds, then the closes and resets summed up, or with
                a line for each close until a file is there (--go)
  rapid-reset   HTTP/2 HEADERS each followed by RST_STREAM, 100 pairs a write,
                from many source addresses, until --pairs are sent
  pin-guess     one new TLS connection per PIN guessed, rotating through many
                source addresses, for --seconds and then until a file is
                there (--go)
  churn         plain TCP connects that send nothing, round-robin over many
                source addresses, the oldest closed once many are open
  keepalive     an honest sender on one HTTP/1.1 connection kept alive:
                prepare-upload, then the upload of its one file
  certs         TLS handshakes with costly client certificates: a self-signed
                leaf with 99 more certificates, or an RSA-3072 key with a
                3,071-bit exponent; each followed by a GET of the info route
  announce-flood  plain-HTTP multicast announcements from many source
                addresses (as forged ones would come), each with a
                fingerprint of its own, round after round
  bodies        HTTP/2 connections from many source addresses, each with 32
                POSTs of the nonce route whose bodies stop one step short of
                their length and never end
  paced         one upload whose body goes in pieces of a few bytes at a
                steady pace, over HTTP/1.1 or HTTP/2: a trickle, or a slow
                but honest sender
"""
import argparse
import select
import threading
import hashlib
import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import time

PREFACE = b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"
DATA, HEADERS, RST_STREAM, SETTINGS, PING, GOAWAY, WINDOW_UPDATE = 0, 1, 3, 4, 6, 7, 8
END_STREAM, END_HEADERS, ACK = 0x1, 0x4, 0x1


def out(*words):
    print(*words, flush=True)


def tls_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    if cert:
        ctx.load_cert_chain(cert, key)
    return ctx


def connect(args, source=None, timeout=60):
    raw = socket.create_connection((args.host, args.port), timeout=timeout,
                                   source_address=(source, 0) if source else None)
    if not args.cert:
        return raw
    return tls_context(args.cert, args.key).wrap_socket(raw)


def frame(kind, flags, stream, payload=b""):
    return struct.pack(">I", len(payload))[1:] + bytes([kind, flags]) + struct.pack(">I", stream) + payload


def hpack_int(value, prefix_bits, first):
    limit = (1 << prefix_bits) - 1
    if value < limit:
        return bytes([first | value])
    res = bytearray([first | limit])
    value -= limit
    while value >= 128:
        res.append((value & 127) | 128)
        value >>= 7
    res.append(value)
    return bytes(res)


def hpack_literal_indexed(name, value):
    """Literal header field with incremental indexing, new name (RFC 7541 6.2.1)."""
    return (b"\x40" + hpack_int(len(name), 7, 0) + name + hpack_int(len(value), 7, 0) + value)


class Frames:
    """Reads whole frames from a socket."""

    def __init__(self, sock):
        self.sock, self.buf = sock, b""

    def next(self):
        while True:
            if len(self.buf) >= 9:
                n = struct.unpack(">I", b"\0" + self.buf[:3])[0]
                if len(self.buf) >= 9 + n:
                    head, self.buf = self.buf[:9 + n], self.buf[9 + n:]
                    return head[3], head[4], struct.unpack(">I", head[5:9])[0] & 0x7FFFFFFF, head[9:]
            try:
                data = self.sock.recv(65536)
            except (socket.timeout, ssl.SSLError, OSError):
                return None
            if not data:
                return None
            self.buf += data


def hpack_flood(args):
    import hpack
    sock = connect(args)
    scheme = b"\x87" if args.cert else b"\x86"  # :scheme https / http
    # :method POST, :path /, and :authority as a literal of the static name.
    authority = args.host.encode()
    pseudo = b"\x83" + scheme + b"\x84" + b"\x01" + hpack_int(len(authority), 7, 0) + authority
    sock.sendall(PREFACE + frame(SETTINGS, 0, 0))
    block_limit = 16384
    sent = 0
    for i in range(args.frames):
        # With --trailers the references come in the trailers of a request
        # whose head is small.
        block = b"" if args.trailers else pseudo
        if i == 0:
            # 32 + 3 + 3950 bytes: the entry fits a 4096-byte table.
            block += hpack_literal_indexed(b"x-a", b"v" * 3950)
        # Index 62: the newest entry of the dynamic table, one byte each.
        block += b"\xbe" * (min(block_limit - len(block), args.refs) if args.refs else block_limit - len(block))
        if args.trailers:
            # A register waits for its body, which the trailers end.
            head = request_block(args, "POST", "/api/dozuvurez/v2/register")
            data = frame(HEADERS, END_HEADERS, 1 + 2 * i, head) + frame(HEADERS, END_HEADERS | END_STREAM, 1 + 2 * i,
                                                                           block)
        else:
            data = frame(HEADERS, END_HEADERS, 1 + 2 * i, block)
        try:
            sock.sendall(data)
        except (OSError, ssl.SSLError):
            break  # the server has closed; what it said is read below
        sent += len(data)
    out("sent", sent)
    frames = Frames(sock)
    dec = hpack.Decoder()
    dec.max_allowed_table_size = 65536
    refused, statuses, goaway = set(), {}, None
    sock.settimeout(60)
    while len(refused) < args.frames and goaway is None:
        f = frames.next()
        if f is None:
            break
        kind, flags, stream, payload = f
        if kind == SETTINGS and not flags & ACK:
            sock.sendall(frame(SETTINGS, ACK, 0))
        elif kind == HEADERS:
            headers = dict(dec.decode(payload))
            statuses[stream] = headers.get(":status")
            refused.add(stream)
        elif kind == RST_STREAM:
            refused.add(stream)
            if stream not in statuses:
                statuses[stream] = "reset-%d" % struct.unpack(">I", payload)[0]
        elif kind == GOAWAY:
            goaway = struct.unpack(">I", payload[4:8])[0]
    out("refused", len(refused))
    out("statuses", " ".join(sorted(set(str(s) for s in statuses.values()))) or "none")
    out("goaway", "none" if goaway is None else goaway)


def hpack_literal_new_name(name, value):
    """Literal header field without indexing, new name (RFC 7541 6.2.2)."""
    return b"\x00" + hpack_int(len(name), 7, 0) + name + hpack_int(len(value), 7, 0) + value


def load_block(args, first):
    """One whole 16 KiB HEADERS payload of the load: a GET of the info route,
    then references to the table entry the connection's first block put in,
    or literal fields of as many bytes."""
    block = request_block(args, "GET", "/api/dozuvurez/v2/info")
    limit = 16384
    if args.literal:
        while limit - len(block) > 8:
            room = limit - len(block) - 8
            block += hpack_literal_new_name(b"x-b", b"w" * min(3950, room))
        return block
    if first:
        # 32 + 3 + 3950 bytes: the entry fits a 4096-byte table.
        block += hpack_literal_indexed(b"x-a", b"v" * 3950)
    # Index 62: the newest entry of the dynamic table, one byte each.
    return block + b"\xbe" * (limit - len(block))


class LoadConnection:
    """One connection of hpack-load: heads sent at a pace, the server's
    answers, resets and GOAWAY read as they come."""

    def __init__(self, args, source):
        import hpack
        self.args = args
        self.sock = connect(args, source, timeout=10)
        self.sock.settimeout(10)
        self.sock.sendall(PREFACE + frame(SETTINGS, 0, 0))
        self.frames = Frames(self.sock)
        self.decoder = hpack.Decoder()
        self.decoder.max_allowed_table_size = 65536
        self.sent = 0
        self.statuses = {}
        self.resets = 0
        self.goaway = None
        self.closed = False

    def send_head(self):
        """False when the server no longer takes bytes."""
        block = load_block(self.args, self.sent == 0)
        try:
            self.sock.sendall(frame(HEADERS, END_HEADERS | END_STREAM, 1 + 2 * self.sent, block))
        except (OSError, ssl.SSLError):
            return False
        self.sent += 1
        return True

    def whole_frame(self):
        buf = self.frames.buf
        return len(buf) >= 9 and len(buf) >= 9 + struct.unpack(">I", b"\0" + buf[:3])[0]

    def take(self, wait):
        """Reads what the server sends within wait seconds."""
        deadline = time.time() + wait
        while not self.closed:
            if not self.whole_frame():
                left = deadline - time.time()
                pending = isinstance(self.sock, ssl.SSLSocket) and self.sock.pending()
                if not pending and (left <= 0 or not select.select([self.sock], [], [], left)[0]):
                    return
                try:
                    data = self.sock.recv(65536)
                except (ssl.SSLWantReadError, socket.timeout):
                    continue
                except OSError:
                    data = b""
                if not data:
                    self.closed = True
                    return
                self.frames.buf += data
                continue
            kind, flags, stream, payload = self.frames.next()
            if kind == SETTINGS and not flags & ACK:
                self.sock.sendall(frame(SETTINGS, ACK, 0))
            elif kind == HEADERS:
                status = dict(self.decoder.decode(payload)).get(":status")
                self.statuses[status] = self.statuses.get(status, 0) + 1
            elif kind == RST_STREAM:
                self.resets += 1
            elif kind == GOAWAY:
                self.goaway = struct.unpack(">I", payload[4:8])[0]


def hpack_load(args):
    sources = sources_of(args.sources)
    lock = threading.Lock()
    told = threading.Event()
    totals = {"sending": 0, "heads": 0, "connections": 0, "statuses": {}, "resets": 0, "goaways": {}, "closed": 0,
              "answers-before-goaway": [], "most-answers": 0, "failed": 0}
    end = time.time() + args.seconds

    def stopping(ended=None):
        if time.time() >= end:
            return True
        # With --ends, a slot goes on until the server has ended that many
        # of its connections, whatever --until says.
        if ended is not None and ended < args.ends:
            return False
        return bool(args.until) and os.path.exists(args.until)

    def one_slot(src):
        ended = 0
        while not stopping(ended):
            try:
                c = LoadConnection(args, src)
            except (OSError, ssl.SSLError):
                with lock:
                    totals["failed"] += 1
                time.sleep(0.05)
                continue
            try:
                while not stopping(ended) and c.goaway is None and not c.closed:
                    if not c.send_head():
                        break
                    with lock:
                        totals["sending"] += 1
                        if totals["sending"] >= args.steady and not told.is_set():
                            told.set()
                            out("steady")
                    c.take(args.gap)
                # A server that ends the connection closes it after its GOAWAY.
                if not stopping(ended) or c.goaway is not None:
                    c.take(10)
            except (OSError, ssl.SSLError):
                c.closed = True
            if c.goaway is not None or c.closed:
                ended += 1
            with lock:
                totals["connections"] += 1
                totals["heads"] += c.sent
                totals["resets"] += c.resets
                for k, v in c.statuses.items():
                    totals["statuses"][k] = totals["statuses"].get(k, 0) + v
                answers = sum(c.statuses.values())
                totals["most-answers"] = max(totals["most-answers"], answers)
                if c.goaway is not None:
                    totals["goaways"][c.goaway] = totals["goaways"].get(c.goaway, 0) + 1
                    totals["answers-before-goaway"].append(answers)
                    if c.closed:
                        totals["closed"] += 1
            c.sock.close()

    threads = [threading.Thread(target=one_slot, args=(src,)) for src in sources for _ in range(args.per_source)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    before = totals["answers-before-goaway"]
    out("heads", totals["heads"], "connections", totals["connections"], "failed", totals["failed"])
    out("statuses", " ".join("%s:%d" % kv for kv in sorted(totals["statuses"].items())) or "none")
    out("goaways", " ".join("%d:%d" % kv for kv in sorted(totals["goaways"].items())) or "none",
        "closed", totals["closed"])
    out("answers-before-goaway", min(before) if before else 0, max(before) if before else 0,
        "most", totals["most-answers"])


def make_cert(folder, key, serial):
    cert = os.path.join(folder, "c%d.pem" % serial)
    subprocess.run(["openssl", "req", "-x509", "-key", key, "-out", cert, "-subj", "/CN=peer%d" % serial,
                    "-days", "2", "-set_serial", str(serial + 1)], check=True, capture_output=True)
    der = subprocess.run(["openssl", "x509", "-in", cert, "-outform", "DER"], check=True,
                         capture_output=True).stdout
    return cert, hashlib.sha256(der).hexdigest().upper()


def registers(args):
    import concurrent.futures
    import http.client
    folder = tempfile.mkdtemp()
    key = os.path.join(folder, "k.pem")
    subprocess.run(["openssl", "genrsa", "-out", key, "2048"], check=True, capture_output=True)
    alias = args.alias if args.alias else "A" * args.alias_bytes

    def one(i):
        cert, fp = make_cert(folder, key, i)
        body = json.dumps({"alias": alias, "version": "2.1", "deviceModel": "M", "deviceType": "desktop",
                           "fingerprint": fp, "port": 53317, "protocol": "https", "download": False})
        c = http.client.HTTPSConnection(args.host, args.port, context=tls_context(cert, key), timeout=30)
        try:
            c.request("POST", "/api/dozuvurez/v2/register", body, {"Content-Type": "application/json"})
            status = c.getresponse().status
        except (OSError, http.client.HTTPException) as e:
            status = type(e).__name__
        c.close()
        return status, fp

    # A few at a time, as one host with a few connections would.
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        results = list(pool.map(one, range(args.count)))
    counts = {}
    for status, fp in results:
        counts[status] = counts.get(status, 0) + 1
    if args.count == 1:
        out("fingerprint", results[0][1])
    for status, n in sorted(counts.items(), key=str):
        out("status", status, n)


def hold(args):
    socks = []
    reopened = 0
    end = time.time() + args.seconds
    told = False
    while time.time() < end:
        alive = []
        for s in socks:
            try:
                s.setblocking(False)
                gone = s.recv(1) == b""
            except BlockingIOError:
                gone = False
            except OSError:
                gone = True
            if gone:
                s.close()
                reopened += 1
            else:
                alive.append(s)
        socks = alive
        while len(socks) < args.count:
            try:
                socks.append(socket.create_connection((args.host, args.port), timeout=5,
                                                      source_address=(args.source, 0)))
            except OSError:
                break
        if not told:
            out("holding", len(socks))
            told = True
        time.sleep(0.05)
    out("reopened", reopened)


def h2_connection():
    import h2.config
    import h2.connection
    conn = h2.connection.H2Connection(config=h2.config.H2Configuration(client_side=True, header_encoding="utf-8"))
    conn.initiate_connection()
    return conn


def h2_request(args, conn, sock, path, body, chunk, give_up):
    """One POST on an open HTTP/2 connection: the body sent as flow control
    allows, in pieces of at most chunk bytes. (status, seconds, bytes sent)
    once the stream is over on our side, or ("timeout", ...)."""
    import h2.events
    import h2.exceptions
    start = time.time()
    stream = conn.get_next_available_stream_id()
    scheme = "https" if args.cert else "http"
    conn.send_headers(stream, [(":method", "POST"), (":path", path), (":scheme", scheme),
                               (":authority", "%s:%d" % (args.host, args.port)),
                               ("content-length", str(len(body)))])
    sent, status, over = 0, None, False
    sock.settimeout(0.2)
    while time.time() - start < give_up:
        while not over and sent < len(body):
            try:
                room = min(conn.local_flow_control_window(stream), chunk, len(body) - sent)
            except h2.exceptions.StreamClosedError:
                over = True
                break
            if room <= 0:
                break
            conn.send_data(stream, body[sent:sent + room], end_stream=sent + room == len(body))
            sent += room
        sock.sendall(conn.data_to_send())
        try:
            data = sock.recv(65536)
        except socket.timeout:
            continue
        if not data:
            return "closed", time.time() - start, sent
        for ev in conn.receive_data(data):
            if isinstance(ev, h2.events.ResponseReceived) and ev.stream_id == stream:
                status = dict(ev.headers).get(":status")
            elif isinstance(ev, h2.events.DataReceived):
                conn.acknowledge_received_data(ev.flow_controlled_length, ev.stream_id)
            elif isinstance(ev, (h2.events.StreamEnded, h2.events.StreamReset)) and ev.stream_id == stream:
                if isinstance(ev, h2.events.StreamReset):
                    over = True
                if status is not None and (over or sent == len(body)):
                    sock.sendall(conn.data_to_send())
                    return status, time.time() - start, sent
        sock.sendall(conn.data_to_send())
        if status is not None and over:
            return status, time.time() - start, sent
    return "timeout", time.time() - start, sent


def register_body(pad, fingerprint):
    return json.dumps({"alias": "Late", "version": "2.1", "fingerprint": fingerprint, "port": 53317,
                       "protocol": "https", "download": False, "pad": "p" * pad}).encode()


def early(args):
    sock = connect(args)
    conn = h2_connection()
    status, seconds, sent = h2_request(args, conn, sock, args.path, b"\0" * args.size, 16384, 120)
    out("first", status, "%.1f" % seconds, sent)
    status, seconds, sent = h2_request(args, conn, sock, "/api/dozuvurez/v2/register", register_body(100000, args.fingerprint),
                                       16384, 120)
    out("second", status, "%.1f" % seconds, sent)


def tiny_frames(args):
    sock = connect(args)
    conn = h2_connection()
    body = register_body(args.pad, args.fingerprint)
    status, seconds, sent = h2_request(args, conn, sock, "/api/dozuvurez/v2/register", body, 1, 120)
    out("status", status, len(body), sent)


def sources_of(text):
    """"10.77.0.3-254" or "a,b,c"."""
    if "-" in text and "," not in text:
        first, last = text.rsplit("-", 1)
        base, start = first.rsplit(".", 1)
        return ["%s.%d" % (base, i) for i in range(int(start), int(last) + 1)]
    return text.split(",")


def endless_register(args, mode):
    """One register whose chunked body never ends its line; (status, bytes
    sent when the answer came)."""
    sock = connect(args)
    head = ("POST /api/dozuvurez/v2/register HTTP/1.1\r\nHost: %s:%d\r\nContent-Type: application/json\r\n"
            "Transfer-Encoding: chunked\r\n\r\n" % (args.host, args.port)).encode()
    if mode == "ext":
        lead, filler = b"1;", b"a" * 16384
    else:
        lead, filler = b'5\r\n{"a":\r\n0\r\nX-Trailer: ', b"b" * 16384
    pending, sent, got, answered_at = head + lead, 0, b"", None
    sock.setblocking(False)
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            data = sock.recv(65536)
            if not data:
                break
            got += data
            if answered_at is None:
                answered_at = sent
            if b"\r\n\r\n" in got:
                break
        except (ssl.SSLWantReadError, BlockingIOError):
            pass
        except OSError:
            break
        if sent < args.max_bytes:
            try:
                n = sock.send(pending or filler)
                if pending:
                    pending = pending[n:]
                sent += n
                continue
            except (ssl.SSLWantWriteError, ssl.SSLWantReadError, BlockingIOError):
                pass
            except OSError:
                pass
        select.select([sock], [sock] if sent < args.max_bytes else [], [], 0.05)
    sock.close()
    status = got.split(b" ")[1].decode() if got.startswith(b"HTTP/1.1 ") else "none"
    return status, sent if answered_at is None else answered_at


def one_head(args, size):
    """One GET of the info route whose head is `size` bytes (or never ends);
    (status, whether the server then closed, bytes sent when the answer came)."""
    sock = connect(args)
    start = ("GET /api/dozuvurez/v2/info HTTP/1.1\r\nHost: %s:%d\r\nX-Pad: " % (args.host, args.port)).encode()
    if size == "endless":
        pending, filler = start, b"p" * 16384
    else:
        end = b"\r\n\r\n"
        pending, filler = start + b"p" * (int(size) - len(start) - len(end)) + end, b""
    sent, got, answered_at, closed = 0, b"", None, False
    sock.setblocking(False)
    deadline = time.time() + 30
    while time.time() < deadline:
        head_end = got.find(b"\r\n\r\n")
        if head_end >= 0:
            length = 0
            for line in got[:head_end].split(b"\r\n"):
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":", 1)[1])
            # A 400 ends the connection; a 200 is done once its body is in.
            if len(got) >= head_end + 4 + length and not got.startswith(b"HTTP/1.1 400 "):
                break
        try:
            data = sock.recv(65536)
            if not data:
                closed = True
                break
            got += data
            if answered_at is None:
                answered_at = sent
            continue
        except (ssl.SSLWantReadError, BlockingIOError):
            pass
        except OSError:
            closed = True
            break
        if pending or (filler and sent < args.max_bytes):
            try:
                n = sock.send(pending or filler)
                pending = pending[n:]
                sent += n
                continue
            except (ssl.SSLWantWriteError, ssl.SSLWantReadError, BlockingIOError):
                pass
            except OSError:
                pass
        select.select([sock], [sock] if pending or (filler and sent < args.max_bytes) else [], [], 0.05)
    sock.close()
    status = got.split(b" ")[1].decode() if got.startswith(b"HTTP/1.1 ") else "none"
    return status, closed, sent if answered_at is None else answered_at


def heads(args):
    for size in args.sizes.split(","):
        status, closed, sent = one_head(args, size)
        out("head", size, status, "closed" if closed else "open", sent)


def chunked(args):
    end = time.time() + args.seconds
    statuses, most, n = {}, 0, 0
    while n < args.count and time.time() < end:
        mode = args.mode if args.mode != "both" else ("ext", "trailer")[n % 2]
        status, sent = endless_register(args, mode)
        statuses[status] = statuses.get(status, 0) + 1
        most = max(most, sent)
        n += 1
    out("attacks", n)
    out("statuses", " ".join("%s:%d" % kv for kv in sorted(statuses.items())))
    out("most-sent", most)


def hpack_literal(index, value):
    """Literal header field without indexing, indexed name (RFC 7541 6.2.2)."""
    return hpack_int(index, 4, 0) + hpack_int(len(value), 7, 0) + value


def request_block(args, method, path):
    """:method, :scheme, :path and :authority of one request, HPACK-encoded."""
    scheme = b"\x87" if args.cert else b"\x86"
    return ({"GET": b"\x82", "POST": b"\x83"}[method] + scheme + hpack_literal(4, path.encode()) +
            hpack_literal(1, ("%s:%d" % (args.host, args.port)).encode()))


class HeldConnection:
    """One HTTP/2 connection that holds a header block open ("block") or
    shuts its window and asks for 32 answers ("window"), then says nothing
    (the second acknowledges the server's SETTINGS, as any peer must)."""

    def __init__(self, args, kind, source):
        self.kind, self.source, self.start = kind, source, time.time()
        self.sock = connect(args, source, timeout=args.connect_timeout)
        self.frames = Frames(self.sock)
        settings = struct.pack(">HI", 4, 0) if kind == "window" else b""
        data = PREFACE + frame(SETTINGS, 0, 0, settings)
        block = request_block(args, "GET", "/api/dozuvurez/v2/info")
        if kind == "block":
            data += frame(HEADERS, END_STREAM, 1, block)
        else:
            for i in range(32):
                data += frame(HEADERS, END_STREAM | END_HEADERS, 1 + 2 * i, block)
        self.sock.sendall(data)
        self.sock.setblocking(False)
        self.resets = []

    def pump(self):
        """Reads what came; False once the server has closed."""
        while True:
            try:
                data = self.sock.recv(65536)
            except (ssl.SSLWantReadError, BlockingIOError):
                return True
            except OSError:
                return False
            if not data:
                return False
            self.frames.buf += data
            while len(self.frames.buf) >= 9:
                n = struct.unpack(">I", b"\0" + self.frames.buf[:3])[0]
                if len(self.frames.buf) < 9 + n:
                    break
                head, self.frames.buf = self.frames.buf[:9 + n], self.frames.buf[9 + n:]
                kind, flags = head[3], head[4]
                # Inside a header block no other frame may come.
                if kind == SETTINGS and not flags & ACK and self.kind == "window":
                    try:
                        self.sock.sendall(frame(SETTINGS, ACK, 0))
                    except (ssl.SSLWantWriteError, BlockingIOError, OSError):
                        pass
                elif kind == RST_STREAM:
                    self.resets.append(time.time() - self.start)


def h2_hold(args):
    sources = sources_of(args.sources)
    kinds = ["block", "window"] if args.kind == "both" else [args.kind]
    wanted = [(src, kinds[i % len(kinds)]) for src in sources for i in range(args.per_source)]
    held, refused, lifetimes, resets = {}, 0, {k: [] for k in kinds}, []
    end = time.time() + args.seconds
    told = False
    while time.time() < end and not (args.go and os.path.exists(args.go)):
        for slot, (src, kind) in enumerate(wanted):
            if slot in held:
                continue
            try:
                held[slot] = HeldConnection(args, kind, src)
            except (OSError, ssl.SSLError):
                refused += 1
        if not told:
            out("holding", len(held))
            told = True
        socks = {c.sock: slot for slot, c in held.items()}
        ready = select.select(list(socks), [], [], 0.2)[0] if socks else time.sleep(0.2) or []
        for sock in ready:
            slot = socks[sock]
            c = held[slot]
            if not c.pump():
                life = time.time() - c.start
                if args.go:
                    # closed KIND LIFETIME RESETS FIRST-RESET (seconds from
                    # the connection's start), as each close comes
                    out("closed", c.kind, "%.1f" % life, len(c.resets), "%.1f" % (min(c.resets) if c.resets else 0))
                lifetimes[c.kind].append(life)
                resets.extend(c.resets)
                c.sock.close()
                del held[slot]
    if not args.go:
        for c in held.values():
            resets.extend(c.resets)
        for kind in kinds:
            life = lifetimes[kind]
            out("closed", kind, len(life), "%.1f" % (min(life) if life else 0), "%.1f" % (max(life) if life else 0))
        out("resets", len(resets), "%.1f" % (min(resets) if resets else 0), "%.1f" % (max(resets) if resets else 0))
    out("refused", refused)


def rapid_reset(args):
    sources = sources_of(args.sources)
    block = request_block(args, "POST", "/api/dozuvurez/v2/register")
    counts = {"pairs": 0, "connections": 0}
    lock = threading.Lock()
    end = time.time() + args.seconds

    def one_source(src):
        while time.time() < end and counts["pairs"] < args.pairs:
            try:
                sock = connect(args, src, timeout=5)
                sock.sendall(PREFACE + frame(SETTINGS, 0, 0))
            except (OSError, ssl.SSLError):
                time.sleep(0.05)
                continue
            with lock:
                counts["connections"] += 1
            sock.setblocking(False)
            stream = 1
            try:
                while time.time() < end and counts["pairs"] < args.pairs and stream < (1 << 30):
                    batch = bytearray()
                    for _ in range(args.batch):
                        batch += frame(HEADERS, END_HEADERS, stream, block)
                        batch += frame(RST_STREAM, 0, stream, struct.pack(">I", 8))  # CANCEL
                        stream += 2
                    view = memoryview(batch)
                    while view and time.time() < end:
                        try:
                            n = sock.send(view)
                            view = view[n:]
                        except (ssl.SSLWantWriteError, ssl.SSLWantReadError, BlockingIOError):
                            select.select([sock], [sock], [], 0.05)
                        try:
                            while sock.recv(65536):
                                pass
                            break_out = True
                        except (ssl.SSLWantReadError, BlockingIOError):
                            break_out = False
                        if break_out:
                            raise OSError("closed")
                    with lock:
                        counts["pairs"] += args.batch
            except OSError:
                pass
            sock.close()

    threads = [threading.Thread(target=one_source, args=(src,)) for src in sources for _ in range(args.per_source)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    out("pairs", counts["pairs"], "connections", counts["connections"])


def pin_guess(args):
    import http.client
    sources = sources_of(args.sources)
    body = json.dumps({"info": {"alias": "Guess", "version": "2.1", "deviceType": "desktop",
                                "fingerprint": args.fingerprint, "port": 53317, "protocol": "https",
                                "download": False},
                       "files": {"f1": {"id": "f1", "fileName": "g.epub", "size": 1,
                                        "fileType": "application/epub+zip"}}})
    lock = threading.Lock()
    state = {"next": args.first, "sent": 0, "source": 0}
    statuses, found = {}, []
    start = time.time()
    end, guard = start + args.seconds, start + args.guard

    def over():
        # --seconds at least, and then until the go-ahead (--go) if asked
        now = time.time()
        return now >= guard or (now >= end and not (args.go and not os.path.exists(args.go)))

    def worker():
        ctx = tls_context(args.cert, args.key)
        while not over():
            with lock:
                if state["sent"] >= args.count:
                    return
                guess = "%04d" % (state["next"] % 10000)
                src = sources[state["source"] % len(sources)]
                state["next"] += 1
                state["source"] += 1
                state["sent"] += 1
            c = http.client.HTTPSConnection(args.host, args.port, context=ctx, timeout=120, source_address=(src, 0))
            try:
                c.request("POST", "/api/dozuvurez/v2/prepare-upload?pin=" + guess, body,
                          {"Content-Type": "application/json"})
                status = str(c.getresponse().status)
            except (OSError, http.client.HTTPException) as e:
                status = type(e).__name__
            c.close()
            with lock:
                statuses[status] = statuses.get(status, 0) + 1
                if status == "200":
                    found.append(guess)
                if status == "429" and statuses[status] == 1:
                    out("shut", sum(statuses.values()))

    threads = [threading.Thread(target=worker) for _ in range(args.threads)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if args.go:
        out("seconds", "%.1f" % (time.time() - start), "go" if os.path.exists(args.go) else "guard")
    out("statuses", " ".join("%s:%d" % kv for kv in sorted(statuses.items())))
    out("found", " ".join(found) or "none")


def unfinished_bodies(args):
    """Per connection: every stream's body sent but for its last bytes, or
    answered first. Prints "sent" with the streams answered and the streams
    left holding, once every connection has got that far; holds them open
    until the file --go is there (the test's go-ahead), or for the seconds
    asked without one; then prints "closed" with how many connections
    the server closed meanwhile, and the streams answered and still held
    then, with the answers' statuses.

    A stream whose last bytes are sent may still be refused: the server
    gives a piece its window before it weighs the piece against its
    budgets, so "sent" counts some streams as holding whose answer is on
    its way. The count at the end is what the server held through the
    hold."""
    import h2.events
    import h2.exceptions
    sources = sources_of(args.sources)
    lock = threading.Lock()
    totals = {"answered": 0, "holding": 0, "statuses": {}, "closed": 0, "ready": 0,
              "answered_at_end": 0, "held_at_end": 0, "statuses_at_end": {}}
    wanted = len(sources) * args.per_source
    all_ready = threading.Event()
    release = threading.Event()

    def one(src):
        try:
            sock = connect(args, src, timeout=30)
        except (OSError, ssl.SSLError):
            with lock:
                totals["closed"] += 1
                totals["ready"] += 1
                if totals["ready"] == wanted:
                    all_ready.set()
            return
        conn = h2_connection()
        sock.sendall(conn.data_to_send())
        path = "/api/dozuvurez/v3/nonce"
        streams = {}
        for _ in range(args.streams):
            sid = conn.get_next_available_stream_id()
            conn.send_headers(sid, [(":method", "POST"), (":path", path), (":scheme", "https"),
                                    (":authority", "%s:%d" % (args.host, args.port)),
                                    ("content-length", str(args.length))])
            streams[sid] = 0
        body = b"[" * 16384
        answered, statuses, closed, told = set(), {}, False, False
        sock.settimeout(0.2)
        while not release.is_set() or not told:
            for sid, sent in streams.items():
                if sid in answered:
                    continue
                while sent < args.length - 64:
                    try:
                        room = min(conn.local_flow_control_window(sid), len(body), args.length - 64 - sent)
                    except h2.exceptions.StreamClosedError:
                        answered.add(sid)
                        break
                    if room <= 0:
                        break
                    conn.send_data(sid, body[:room])
                    sent += room
                streams[sid] = sent
            try:
                sock.sendall(conn.data_to_send())
                data = sock.recv(65536)
            except socket.timeout:
                data = None
            except OSError:
                data = b""
            if data == b"":
                closed = True
                break
            for ev in conn.receive_data(data or b""):
                if isinstance(ev, h2.events.ResponseReceived):
                    st = dict(ev.headers).get(":status")
                    statuses[st] = statuses.get(st, 0) + 1
                    answered.add(ev.stream_id)
                elif isinstance(ev, h2.events.DataReceived):
                    conn.acknowledge_received_data(ev.flow_controlled_length, ev.stream_id)
                elif isinstance(ev, h2.events.StreamReset):
                    answered.add(ev.stream_id)
            if not told and all(sid in answered or streams[sid] >= args.length - 64 for sid in streams):
                told = True
                with lock:
                    totals["answered"] += len(answered)
                    totals["holding"] += len(streams) - len(answered)
                    for k, v in statuses.items():
                        totals["statuses"][k] = totals["statuses"].get(k, 0) + v
                    totals["ready"] += 1
                    if totals["ready"] == wanted:
                        all_ready.set()
        if not told:
            with lock:
                totals["ready"] += 1
                if totals["ready"] == wanted:
                    all_ready.set()
        with lock:
            if closed:
                totals["closed"] += 1
            else:
                totals["answered_at_end"] += len(answered)
                totals["held_at_end"] += len(streams) - len(answered)
            for k, v in statuses.items():
                totals["statuses_at_end"][k] = totals["statuses_at_end"].get(k, 0) + v
        sock.close()

    threads = [threading.Thread(target=one, args=(src,), daemon=True)
               for src in sources for _ in range(args.per_source)]
    for t in threads:
        t.start()
    all_ready.wait()
    with lock:
        out("sent", totals["answered"], totals["holding"],
            " ".join("%s:%d" % kv for kv in sorted(totals["statuses"].items())) or "none")
    give_up = time.time() + args.seconds
    while time.time() < give_up and not (args.go and os.path.exists(args.go)):
        time.sleep(0.01)
    release.set()
    for t in threads:
        t.join()
    out("closed", totals["closed"], totals["answered_at_end"], totals["held_at_end"],
        " ".join("%s:%d" % kv for kv in sorted(totals["statuses_at_end"].items())) or "none")


def churn(args):
    sources = sources_of(args.sources)
    lock = threading.Lock()
    counts = {"connects": 0, "failed": 0}
    end = time.time() + args.seconds

    def worker(first):
        held, i = [], first
        while time.time() < end:
            src = sources[i % len(sources)]
            i += args.threads
            try:
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                s.bind((src, 0))
                s.settimeout(5)
                s.connect((args.host, args.port))
                held.append(s)
                with lock:
                    counts["connects"] += 1
                    if counts["connects"] % 1000 == 0:
                        out("at", counts["connects"])
            except OSError:
                s.close()
                with lock:
                    counts["failed"] += 1
            while len(held) > args.open:
                held.pop(0).close()
        for s in held:
            s.close()

    threads = [threading.Thread(target=worker, args=(k,), daemon=True) for k in range(args.threads)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    out("connects", counts["connects"], "%.0f" % (counts["connects"] / args.seconds))


def keepalive(args):
    """Each transfer on the one connection: prints "prepared" with the
    status, waits for the file --go with the transfer's number appended (the
    test's go-ahead) and then prints "uploaded" with the upload's status, or
    "broken" with the error. With --cut the upload sends half its body and
    the connection is closed ("cut")."""
    import http.client
    ctx = tls_context(args.cert, args.key)
    conn = http.client.HTTPSConnection(args.host, args.port, context=ctx, timeout=120,
                                       source_address=(args.source, 0) if args.source else None)
    data = b"k" * args.size
    for n in range(args.count):
        name = "kept-%d.epub" % n
        offer = {"info": {"alias": "Kept", "version": "2.1", "deviceType": "desktop",
                          "fingerprint": args.fingerprint, "port": 53317, "protocol": "https",
                          "download": False},
                 "files": {"f%d" % k: {"id": "f%d" % k, "fileName": "%d-%s" % (k, name) if k > 1 else name,
                                       "size": len(data), "fileType": "application/epub+zip"}
                           for k in range(1, args.files + 1)}}
        try:
            conn.request("POST", "/api/dozuvurez/v2/prepare-upload", body=json.dumps(offer).encode(),
                         headers={"Content-Type": "application/json"})
            r = conn.getresponse()
            body = r.read()
        except (OSError, http.client.HTTPException) as e:
            out("broken", "prepare", type(e).__name__)
            return
        out("prepared", r.status)
        if r.status != 200:
            return
        go = "%s%d" % (args.go, n)
        give_up = time.time() + 120
        while not os.path.exists(go) and time.time() < give_up:
            time.sleep(0.01)
        answer = json.loads(body)
        path = "/api/dozuvurez/v2/upload?sessionId=%s&fileId=f1&token=%s" % (answer["sessionId"],
                                                                              answer["files"]["f1"])
        if args.cut:
            conn.putrequest("POST", path)
            conn.putheader("Content-Length", str(len(data)))
            conn.endheaders()
            conn.send(data[:len(data) // 2])
            conn.close()
            out("cut", len(data) // 2)
            return
        try:
            conn.request("POST", path, body=data)
            r = conn.getresponse()
            r.read()
        except (OSError, http.client.HTTPException) as e:
            out("broken", "upload", type(e).__name__)
            return
        out("uploaded", r.status)


def paced(args):
    """One upload of the file --body, --piece bytes every --every seconds on
    a schedule kept from the first piece (a busy machine delays a piece, not
    the pace), until the server answers. Prints "status S sent N seconds T
    end HOW": the answer's status, the body bytes sent, the seconds from the
    first piece to the answer, and how the server then ended the request
    ("closed" the connection, "open" after a 200 on HTTP/1.1, the stream
    "ended" or "reset" on HTTP/2, whichever came first, "none" within
    --seconds)."""
    body = open(args.body, "rb").read()
    path = "/api/dozuvurez/v2/upload?sessionId=%s&fileId=%s&token=%s" % (args.session, args.file_id, args.token)
    sock = connect(args)
    sock.settimeout(5)
    state = {"sent": 0, "status": None, "answered": None, "end": "none"}
    start = time.time()
    guard = start + args.seconds

    def due():
        """Seconds until the next piece is due, or None with nothing to send."""
        if state["status"] is not None or state["sent"] >= len(body):
            return None
        return start + (state["sent"] // args.piece) * args.every - time.time()

    def wait_readable(limit):
        if getattr(sock, "pending", lambda: 0)() > 0:
            return True
        return bool(select.select([sock], [], [], max(0.0, limit))[0])

    if args.h2:
        import h2.events
        import h2.exceptions
        conn = h2_connection()
        stream = conn.get_next_available_stream_id()
        conn.send_headers(stream, [(":method", "POST"), (":path", path), (":scheme", "https" if args.cert else "http"),
                                   (":authority", "%s:%d" % (args.host, args.port)),
                                   ("content-length", str(len(body)))])
        sock.sendall(conn.data_to_send())
        while time.time() < guard and state["end"] == "none":
            d = due()
            if d is not None and d <= 0:
                piece = body[state["sent"]:state["sent"] + args.piece]
                try:
                    room = conn.local_flow_control_window(stream) >= len(piece)
                    if room:
                        conn.send_data(stream, piece, end_stream=state["sent"] + len(piece) == len(body))
                        state["sent"] += len(piece)
                        sock.sendall(conn.data_to_send())
                        continue
                except h2.exceptions.StreamClosedError:
                    pass
                except OSError:
                    state["end"] = "closed"
                    break
                d = 0.2  # no room: the server's WINDOW_UPDATE is read first
            if not wait_readable(min(d if d is not None else 0.2, guard - time.time())):
                continue
            try:
                data = sock.recv(65536)
            except (socket.timeout, ssl.SSLWantReadError):
                continue
            except OSError:
                data = b""
            if not data:
                state["end"] = "closed"
                break
            for ev in conn.receive_data(data):
                if isinstance(ev, h2.events.ResponseReceived) and ev.stream_id == stream:
                    state["status"] = dict(ev.headers).get(":status")
                    state["answered"] = time.time() - start
                elif isinstance(ev, h2.events.DataReceived):
                    conn.acknowledge_received_data(ev.flow_controlled_length, ev.stream_id)
                elif state["end"] != "none":
                    pass  # the first end is the one told
                elif isinstance(ev, h2.events.StreamEnded) and ev.stream_id == stream:
                    state["end"] = "ended"
                elif isinstance(ev, h2.events.StreamReset) and ev.stream_id == stream:
                    state["end"] = "reset"
                elif isinstance(ev, h2.events.ConnectionTerminated):
                    state["end"] = "closed"
            sock.sendall(conn.data_to_send())
    else:
        sock.sendall(("POST %s HTTP/1.1\r\nHost: %s:%d\r\nContent-Length: %d\r\n\r\n"
                      % (path, args.host, args.port, len(body))).encode())
        got = b""
        while time.time() < guard:
            d = due()
            if d is not None and d <= 0:
                piece = body[state["sent"]:state["sent"] + args.piece]
                try:
                    sock.sendall(piece)
                except OSError:
                    state["end"] = "closed"
                    break
                state["sent"] += len(piece)
                continue
            if not wait_readable(min(d if d is not None else 0.2, guard - time.time())):
                continue
            try:
                data = sock.recv(65536)
            except (socket.timeout, ssl.SSLWantReadError):
                continue
            except OSError:
                data = b""
            if not data:
                state["end"] = "closed"
                break
            got += data
            if state["status"] is None and b"\r\n\r\n" in got:
                state["status"] = got.split(b" ")[1].decode()
                state["answered"] = time.time() - start
                if state["status"] == "200":
                    state["end"] = "open"
                    break
    out("status", state["status"] or "none", "sent", state["sent"],
        "seconds", "%.1f" % (state["answered"] if state["answered"] is not None else time.time() - start),
        "end", state["end"])


def costly_certs(args):
    """Prints "made" once the certificate is ready, then after the
    handshakes "answers" with how many got an HTTP answer and how many
    were refused."""
    import http.client
    folder = tempfile.mkdtemp()
    key = os.path.join(folder, "k.pem")
    if args.kind == "exponent":
        e = (1 << 3070) + (1 << 64) + 1
        subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:3072",
                        "-pkeyopt", "rsa_keygen_pubexp:%d" % e, "-out", key], check=True, capture_output=True)
        cert, _ = make_cert(folder, key, 0)
    else:
        subprocess.run(["openssl", "genrsa", "-out", key, "2048"], check=True, capture_output=True)
        leaf, _ = make_cert(folder, key, 0)
        extra, _ = make_cert(folder, key, 1)
        cert = os.path.join(folder, "chain.pem")
        with open(cert, "w") as f:
            f.write(open(leaf).read() + open(extra).read() * args.extra)
    out("made")
    answered = refused = 0
    for _ in range(args.count):
        c = http.client.HTTPSConnection(args.host, args.port, context=tls_context(cert, key), timeout=30)
        try:
            c.request("GET", "/api/dozuvurez/v2/info")
            c.getresponse().read()
            answered += 1
        except (OSError, http.client.HTTPException):
            refused += 1
        c.close()
    out("answers", answered, refused)


def announce_flood(args):
    socks = []
    for src in sources_of(args.sources):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
        s.bind((src, 0))
        s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(src))
        s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
        socks.append(s)
    sent = 0
    for r in range(args.rounds):
        for i, s in enumerate(socks):
            message = {"alias": "Forged", "version": "2.1", "fingerprint": "F%d-%d" % (i, r),
                       "port": args.announced_port, "protocol": "http", "announce": True}
            s.sendto(json.dumps(message).encode(), ("224.0.0.167", 53317))
            sent += 1
    out("sent", sent)


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    cmds = {"hpack-flood": hpack_flood, "hpack-load": hpack_load, "heads": heads, "registers": registers, "hold": hold, "early": early,
            "tiny-frames": tiny_frames, "chunked": chunked, "h2-hold": h2_hold, "rapid-reset": rapid_reset,
            "pin-guess": pin_guess, "bodies": unfinished_bodies, "churn": churn, "keepalive": keepalive, "announce-flood": announce_flood,
            "certs": costly_certs, "paced": paced}
    subs = {name: sub.add_parser(name) for name in cmds}
    for s in subs.values():
        s.add_argument("--host", required=True)
        s.add_argument("--port", type=int, default=53317)
        s.add_argument("--cert")
        s.add_argument("--key")
        s.add_argument("--fingerprint", default="LATE")
    subs["hpack-flood"].add_argument("--frames", type=int, default=32)
    subs["hpack-flood"].add_argument("--refs", type=int, default=0)
    subs["hpack-flood"].add_argument("--trailers", action="store_true")
    subs["hpack-load"].add_argument("--sources", required=True)
    subs["hpack-load"].add_argument("--per-source", type=int, default=2)
    subs["hpack-load"].add_argument("--seconds", type=float, default=60)
    subs["hpack-load"].add_argument("--until")
    subs["hpack-load"].add_argument("--gap", type=float, default=0.07)
    subs["hpack-load"].add_argument("--ends", type=int, default=0)
    subs["hpack-load"].add_argument("--steady", type=int, default=16)
    subs["hpack-load"].add_argument("--literal", action="store_true")
    subs["heads"].add_argument("--sizes", required=True)
    subs["heads"].add_argument("--max-bytes", type=int, default=64 << 20)
    subs["registers"].add_argument("--count", type=int, default=1)
    subs["registers"].add_argument("--alias-bytes", type=int, default=1 << 20)
    subs["registers"].add_argument("--alias")
    subs["hold"].add_argument("--source", required=True)
    subs["hold"].add_argument("--count", type=int, default=64)
    subs["hold"].add_argument("--seconds", type=float, default=20)
    subs["early"].add_argument("--path", required=True)
    subs["early"].add_argument("--size", type=int, default=10 * 1000 * 1000)
    subs["tiny-frames"].add_argument("--pad", type=int, default=2900)
    subs["chunked"].add_argument("--mode", choices=["ext", "trailer", "both"], default="both")
    subs["chunked"].add_argument("--count", type=int, default=4)
    subs["chunked"].add_argument("--seconds", type=float, default=60)
    subs["chunked"].add_argument("--max-bytes", type=int, default=64 << 20)
    for name in ("h2-hold", "rapid-reset", "pin-guess", "bodies", "churn"):
        subs[name].add_argument("--sources", required=True)
        subs[name].add_argument("--seconds", type=float, default=20)
    subs["h2-hold"].add_argument("--kind", choices=["block", "window", "both"], default="both")
    subs["h2-hold"].add_argument("--per-source", type=int, default=8)
    subs["h2-hold"].add_argument("--go")
    subs["h2-hold"].add_argument("--connect-timeout", type=float, default=5)
    subs["rapid-reset"].add_argument("--per-source", type=int, default=1)
    subs["rapid-reset"].add_argument("--batch", type=int, default=100)
    subs["rapid-reset"].add_argument("--pairs", type=int, default=1 << 62)
    subs["announce-flood"].add_argument("--sources", required=True)
    subs["announce-flood"].add_argument("--rounds", type=int, default=20)
    subs["announce-flood"].add_argument("--announced-port", type=int, required=True)
    subs["certs"].add_argument("--kind", choices=["chain", "exponent"], required=True)
    subs["certs"].add_argument("--count", type=int, default=20)
    subs["certs"].add_argument("--extra", type=int, default=99)
    subs["churn"].add_argument("--threads", type=int, default=8)
    subs["churn"].add_argument("--open", type=int, default=40)
    subs["keepalive"].add_argument("--source")
    subs["keepalive"].add_argument("--go", required=True)
    subs["keepalive"].add_argument("--cut", action="store_true")
    subs["keepalive"].add_argument("--files", type=int, default=1)
    subs["keepalive"].add_argument("--count", type=int, default=1)
    subs["keepalive"].add_argument("--size", type=int, default=200000)
    subs["bodies"].add_argument("--per-source", type=int, default=8)
    subs["bodies"].add_argument("--streams", type=int, default=32)
    subs["bodies"].add_argument("--length", type=int, default=1 << 20)
    subs["bodies"].add_argument("--go")
    subs["pin-guess"].add_argument("--first", type=int, default=0)
    subs["pin-guess"].add_argument("--count", type=int, default=10000)
    subs["pin-guess"].add_argument("--threads", type=int, default=16)
    subs["pin-guess"].add_argument("--go")
    subs["pin-guess"].add_argument("--guard", type=float, default=3600)
    subs["paced"].add_argument("--body", required=True)
    subs["paced"].add_argument("--session", required=True)
    subs["paced"].add_argument("--file-id", required=True)
    subs["paced"].add_argument("--token", required=True)
    subs["paced"].add_argument("--piece", type=int, default=1)
    subs["paced"].add_argument("--every", type=float, default=0.1)
    subs["paced"].add_argument("--h2", action="store_true")
    subs["paced"].add_argument("--seconds", type=float, default=120)
    args = p.parse_args()
    cmds[args.cmd](args)


if __name__ == "__main__":
    main()
