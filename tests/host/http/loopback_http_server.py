#!/usr/bin/env python3
"""A loopback HTTP server for the download tests and benchmark.

Listens on 127.0.0.1 at a port the system picks and writes the port to
--port-file once it accepts connections; with --tls CERT KEY it speaks HTTPS. Every request is appended to
--log as "METHOD PATH RANGE" (RANGE is "-" when none was sent).

  /bytes/N            N bytes of a fixed pattern (byte i is i % 251)
  /redirect/REST      302 to /REST
  /status/CODE        that status with a short body
  /wrong-length/N     HEAD announces N + 7 bytes, GET sends N
  /no-length/N        no Content-Length at all; GET ends the body by closing
  /no-head/N          HEAD answers 405; GET as /bytes/N
  /ignore-range/N     GET answers 200 with the whole body whatever the range
  /slow/N             the body in 10 pieces, 0.1 s apart
  /cut/N              announces N, sends half, closes the connection
  /stall/N            announces N, sends half, then sends nothing for 30 s
  /files/NAME         the file NAME below --root, sent with sendfile (a NAME
                      ending in .html as text/html, so a window can show it)
  /endless            no Content-Length; GET sends pattern bytes without end
  /trickle            no Content-Length; GET sends 1 KiB every 0.1 s without end
  /gate/N             as /bytes/N, but GET waits until the file "gate-open"
                      exists below --root

A request for a whole address (as clients send to a proxy) is served by its
path, so the server also stands in for a proxy.

/bytes, /slow, /cut, /stall, /wrong-length, /no-head and /files honour a
single "bytes=A-B" range with 206.
"""
import argparse
import os
import re
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PATTERN = bytes(i % 251 for i in range(251 * 64))


def pattern_bytes(start, end):
    """Bytes [start, end) of the pattern."""
    out = bytearray()
    pos = start
    while pos < end:
        offset = pos % 251
        take = min(end - pos, len(PATTERN) - offset)
        out += PATTERN[offset:offset + take]
        pos += take
    return bytes(out)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        with self.server.log_lock, open(self.server.log_path, "a") as log:
            log.write(f"{self.command} {self.path} {self.headers.get('Range') or '-'}\n")

    def wanted_range(self, size):
        header = self.headers.get("Range")
        m = re.fullmatch(r"bytes=(\d+)-(\d*)", header or "")
        if not m:
            return None
        start = int(m.group(1))
        end = int(m.group(2)) + 1 if m.group(2) else size
        return start, min(end, size)

    def head_of(self, code, length, extra=()):
        self.send_response(code)
        self.send_header("Content-Type", self.content_type)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()

    def send_ranged(self, size, announced=None, body=None):
        """Answers HEAD or GET for a body of `size` bytes; `body(start, end)`
        writes them. HEAD announces `announced` (default: size)."""
        if self.command == "HEAD":
            self.head_of(200, size if announced is None else announced,
                         [("Accept-Ranges", "bytes")])
            return
        r = self.wanted_range(size)
        if r:
            start, end = r
            self.head_of(206, end - start, [("Content-Range", f"bytes {start}-{end - 1}/{size}")])
        else:
            start, end = 0, size
            self.head_of(200, size)
        (body or self.write_pattern)(start, end)

    def write_pattern(self, start, end):
        step = 1 << 20
        for pos in range(start, end, step):
            self.wfile.write(pattern_bytes(pos, min(end, pos + step)))

    def handle_request(self):
        self.record()
        self.content_type = "application/octet-stream"  # per request, not per connection
        # A proxy's request names the whole address; serve its path.
        path = re.sub(r"^https?://[^/]*", "", self.path)
        parts = path.lstrip("/").split("/", 1)
        kind, arg = parts[0], parts[1] if len(parts) > 1 else ""
        if kind == "redirect":
            self.head_of(302, 0, [("Location", "/" + arg)])
        elif kind == "status":
            body = b"status page\n"
            self.head_of(int(arg), len(body))
            if self.command != "HEAD":
                self.wfile.write(body)
        elif kind == "bytes":
            self.send_ranged(int(arg))
        elif kind == "wrong-length":
            self.send_ranged(int(arg), announced=int(arg) + 7)
        elif kind == "no-head":
            if self.command == "HEAD":
                self.head_of(405, 0)
            else:
                self.send_ranged(int(arg))
        elif kind == "no-length":
            self.close_connection = True
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            if self.command != "HEAD":
                self.write_pattern(0, int(arg))
        elif kind == "ignore-range":
            n = int(arg)
            self.head_of(200, n)
            if self.command != "HEAD":
                self.write_pattern(0, n)
        elif kind == "slow":
            def slowly(start, end):
                piece = max(1, (end - start + 9) // 10)
                for pos in range(start, end, piece):
                    self.wfile.write(pattern_bytes(pos, min(end, pos + piece)))
                    self.wfile.flush()
                    time.sleep(0.1)
            self.send_ranged(int(arg), body=slowly)
        elif kind in ("cut", "stall"):
            def half(start, end):
                self.wfile.write(pattern_bytes(start, start + (end - start) // 2))
                self.wfile.flush()
                if kind == "stall":
                    time.sleep(30)
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
            self.send_ranged(int(arg), body=half)
        elif kind == "gate":
            if self.command != "HEAD":
                while not os.path.exists(os.path.join(self.server.root, "gate-open")):
                    time.sleep(0.05)
            self.send_ranged(int(arg))
        elif kind in ("endless", "trickle"):
            self.close_connection = True
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            if self.command != "HEAD":
                piece = pattern_bytes(0, 251 * 256 if kind == "endless" else 1024)
                while True:
                    self.wfile.write(piece)
                    self.wfile.flush()
                    if kind == "trickle":
                        time.sleep(0.1)
        elif kind == "files":
            path = os.path.join(self.server.root, os.path.basename(arg))
            try:
                f = open(path, "rb")
            except OSError:
                self.head_of(404, 0)
                return
            with f:
                size = os.fstat(f.fileno()).st_size
                if path.endswith(".html"):
                    self.content_type = "text/html; charset=utf-8"

                def send_file(start, end):
                    self.wfile.flush()
                    pos = start
                    while pos < end:
                        sent = os.sendfile(self.connection.fileno(), f.fileno(), pos, end - pos)
                        if sent == 0:
                            break
                        pos += sent
                self.send_ranged(size, body=send_file)
        else:
            self.head_of(404, 0)

    def do_GET(self):
        try:
            self.handle_request()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    do_HEAD = do_GET


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", default=os.devnull)
    parser.add_argument("--root", default=".")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"),
                        help="serve HTTPS with this certificate and key")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if args.tls:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    server.daemon_threads = True
    server.log_path = args.log
    server.log_lock = threading.Lock()
    server.root = args.root
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
