#!/usr/bin/env python3
"""A DozuvUrez peer for the library's tests, written from the protocol as
this project describes it, on Python's own ssl, http.server, http.client and
socket modules.

    serve     a peer's server: the v2 routes with scripted answers, every
              request logged as one JSON line (path, query, body digest,
              the client certificate's fingerprint)
    announce  one multicast announcement datagram
    listen    prints every datagram that reaches the group, one per line

The server's first line on standard output is "listening PORT".
"""
import argparse
import hashlib
import http.server
import json
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
import urllib.parse


def fingerprint(der):
    return hashlib.sha256(der).hexdigest().upper()


class Script:
    """Answers by route: a list per path, each answer used once, the last one
    kept for further requests. An answer: status, body (text), optional
    content_type, optional delay_ms before answering, optional read_body
    (false: answer before reading the body)."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.routes = {}
        if path:
            with open(path) as f:
                self.routes = json.load(f)

    def next(self, route):
        with self.lock:
            answers = self.routes.get(route)
            if not answers:
                return None
            if len(answers) > 1:
                return answers.pop(0)
            return answers[0]


def read_chunked(rfile):
    out = b""
    while True:
        line = rfile.readline()
        if not line:
            raise EOFError("connection closed inside a chunked body")
        size = int(line.split(b";")[0].strip(), 16)
        if size == 0:
            while rfile.readline() not in (b"\r\n", b"\n", b""):
                pass
            return out
        out += rfile.read(size)
        rfile.readline()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "peer"

    def log_message(self, *args):
        pass

    def do_POST(self):
        self.handle_any()

    def do_GET(self):
        self.handle_any()

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        route = url.path
        answer = self.server.script.next(route)
        if answer is None:
            answer = self.server.default_answer(route)
        body = b""
        if answer.get("read_body", True):
            if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
                body = read_chunked(self.rfile)
            else:
                n = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(n)
        cert = None
        alpn = None
        if isinstance(self.connection, ssl.SSLSocket):
            der = self.connection.getpeercert(binary_form=True)
            cert = fingerprint(der) if der else None
            alpn = self.connection.selected_alpn_protocol()
        entry = {
            "method": self.command,
            "path": route,
            "raw_query": url.query,
            "query": dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True)),
            "host": self.headers.get("Host"),
            "content_type": self.headers.get("Content-Type"),
            "chunked": self.headers.get("Transfer-Encoding", "").lower() == "chunked",
            "length": len(body),
            "sha256": hashlib.sha256(body).hexdigest(),
            "client_fingerprint": cert,
            "alpn": alpn,
        }
        if len(body) <= 65536:
            entry["body"] = body.decode("utf-8", "replace")
        self.server.record(entry)
        if answer.get("delay_ms"):
            time.sleep(answer["delay_ms"] / 1000.0)
        data = answer.get("body", "").encode("utf-8") if isinstance(answer.get("body", ""), str) else b""
        if "body_hex" in answer:
            data = bytes.fromhex(answer["body_hex"])
        self.send_response(answer.get("status", 200))
        if answer.get("content_type"):
            self.send_header("Content-Type", answer["content_type"])
        for k, v in answer.get("headers", {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, addr, args):
        self.address_family = socket.AF_INET6 if ":" in addr[0] else socket.AF_INET
        super().__init__(addr, Handler)
        self.args = args
        self.script = Script(args.script)
        self.lock = threading.Lock()
        self.log = open(args.log, "a") if args.log else None
        self.context = None
        if not args.plain:
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(args.cert, args.key)
            ctx.set_alpn_protocols(["http/1.1"])
            if args.client_ca:
                # Peers present self-signed certificates; the one the test
                # expects is its own trust anchor.
                ctx.verify_mode = ssl.CERT_OPTIONAL
                ctx.load_verify_locations(cafile=args.client_ca)
            self.context = ctx

    def get_request(self):
        sock, addr = super().get_request()
        if self.context is not None:
            sock = self.context.wrap_socket(sock, server_side=True)
        return sock, addr

    def handle_error(self, request, client_address):
        pass

    def record(self, entry):
        with self.lock:
            if self.log:
                self.log.write(json.dumps(entry) + "\n")
                self.log.flush()

    def default_answer(self, route):
        if route.endswith("/register"):
            return {
                "status": 200,
                "content_type": "application/json",
                "body": json.dumps(
                    {
                        "alias": self.args.alias,
                        "version": "2.1",
                        "deviceModel": "test peer",
                        "deviceType": "desktop",
                        "fingerprint": self.args.fingerprint or "",
                        "download": False,
                    },
                    separators=(",", ":"),
                ),
            }
        return {"status": 404, "body": ""}


def serve(args):
    server = Server((args.bind, args.port), args)
    print("listening %d" % server.server_address[1], flush=True)
    server.serve_forever()


def announce(args):
    message = {
        "alias": args.alias,
        "version": "2.1",
        "deviceModel": None,
        "deviceType": "desktop",
        "fingerprint": args.fingerprint,
        "port": args.port,
        "protocol": args.protocol,
        "download": False,
        "announce": True,
    }
    data = args.raw.encode() if args.raw else json.dumps(message).encode()
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(args.interface))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    for _ in range(args.times):
        s.sendto(data, (args.group, args.group_port))
    print("sent", flush=True)


def listen(args):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    s.bind(("0.0.0.0", args.group_port))
    mreq = struct.pack("4s4s", socket.inet_aton(args.group), socket.inet_aton(args.interface))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, mreq)
    print("listening %d" % args.group_port, flush=True)
    while True:
        data, addr = s.recvfrom(65536)
        print(json.dumps({"from": "%s:%d" % addr, "data": data.decode("utf-8", "replace")}), flush=True)


def h2get(args):
    """One GET over HTTP/2 with prior knowledge on TLS without ALPN, with a
    client certificate; prints the status and the body."""
    import h2.config
    import h2.connection
    import h2.events

    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    ctx.load_cert_chain(args.cert, args.key)
    raw = socket.create_connection((args.host, args.port), timeout=60)
    sock = ctx.wrap_socket(raw)
    conn = h2.connection.H2Connection(config=h2.config.H2Configuration(client_side=True))
    conn.initiate_connection()
    stream = conn.get_next_available_stream_id()
    conn.send_headers(stream, [(":method", "GET"), (":path", args.path), (":scheme", "https"),
                               (":authority", "%s:%d" % (args.host, args.port))], end_stream=True)
    sock.sendall(conn.data_to_send())
    status, body, done = None, b"", False
    while not done:
        data = sock.recv(65536)
        if not data:
            break
        for ev in conn.receive_data(data):
            if isinstance(ev, h2.events.ResponseReceived):
                status = dict(ev.headers).get(b":status", b"").decode()
            elif isinstance(ev, h2.events.DataReceived):
                body += ev.data
                conn.acknowledge_received_data(ev.flow_controlled_length, ev.stream_id)
            elif isinstance(ev, h2.events.StreamEnded):
                done = True
        sock.sendall(conn.data_to_send())
    print(status, flush=True)
    print(body.decode("utf-8", "replace"), flush=True)


def h2stall(args):
    """Starts a POST over HTTP/2 with prior knowledge (plain), sends part of
    its body and then nothing; prints the status the server answers."""
    import h2.config
    import h2.connection
    import h2.events

    sock = socket.create_connection((args.host, args.port), timeout=10)
    conn = h2.connection.H2Connection(config=h2.config.H2Configuration(client_side=True))
    conn.initiate_connection()
    stream = conn.get_next_available_stream_id()
    conn.send_headers(stream, [(":method", "POST"), (":path", args.path), (":scheme", "http"),
                               (":authority", "%s:%d" % (args.host, args.port))])
    conn.send_data(stream, b'{"nonce":')
    sock.sendall(conn.data_to_send())
    status = None
    while status is None:
        data = sock.recv(65536)
        if not data:
            break
        for ev in conn.receive_data(data):
            if isinstance(ev, h2.events.ResponseReceived):
                status = dict(ev.headers).get(b":status", b"").decode()
        sock.sendall(conn.data_to_send())
    print(status, flush=True)


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    s = sub.add_parser("serve")
    s.add_argument("--bind", default="0.0.0.0")
    s.add_argument("--port", type=int, default=0)
    s.add_argument("--cert")
    s.add_argument("--key")
    s.add_argument("--client-ca")
    s.add_argument("--plain", action="store_true")
    s.add_argument("--script")
    s.add_argument("--log")
    s.add_argument("--alias", default="Python peer")
    s.add_argument("--fingerprint")
    a = sub.add_parser("announce")
    a.add_argument("--group", default="224.0.0.167")
    a.add_argument("--group-port", type=int, default=53317)
    a.add_argument("--interface", required=True)
    a.add_argument("--alias", default="Python peer")
    a.add_argument("--fingerprint", required=True)
    a.add_argument("--port", type=int, required=True)
    a.add_argument("--protocol", default="https")
    a.add_argument("--times", type=int, default=1)
    a.add_argument("--raw")
    l = sub.add_parser("listen")
    l.add_argument("--group", default="224.0.0.167")
    l.add_argument("--group-port", type=int, default=53317)
    l.add_argument("--interface", required=True)
    h = sub.add_parser("h2get")
    h.add_argument("--host", required=True)
    h.add_argument("--port", type=int, required=True)
    h.add_argument("--path", required=True)
    h.add_argument("--cert", required=True)
    h.add_argument("--key", required=True)
    st = sub.add_parser("h2stall")
    st.add_argument("--host", required=True)
    st.add_argument("--port", type=int, required=True)
    st.add_argument("--path", required=True)
    args = p.parse_args()
    {"serve": serve, "announce": announce, "listen": listen, "h2get": h2get, "h2stall": h2stall}[args.cmd](args)


if __name__ == "__main__":
    main()
