#!/usr/bin/env python3
"""An HTTP server that answers badly, one way per case, for the tests of the download client.

    misbehaving_http_server.py --root DIR --port-file FILE [--port N] [--log FILE]

It serves the files under DIR. The first segment of the path names the case, the rest the file:
GET /reset/update_x/setup.exe sends DIR/update_x/setup.exe the way the case "reset" does. The
case "by-file" takes the case from the file DIR/REST.case beside the served file ("plain" when
there is none), for addresses a test cannot choose freely (one built into a package).

It listens on 127.0.0.1:N, or on a free port when N is 0, missing or taken, and writes the port
to FILE once it accepts connections. Every request is logged to the log file as one line:
CASE METHOD PATH "RANGE" STATUS BYTES-SENT once the answer has ended, and for the case "drip"
one more with "dripping" for the bytes once the first byte is out. Standard library only.
"""

import argparse
import gzip
import http.server
import os
import re
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse

DRIP_INTERVAL_S = 1.0
RESET_PAUSE_S = 0.5
HEADER_FILL_BYTES = 1024 * 1024
LONG_BY = 1000

HTML_ERROR_PAGE = (b"<html>\r\n<head><title>Service unavailable</title></head>\r\n"
                   b"<body><h1>Please log in first</h1></body>\r\n</html>\r\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "misbehaving"

    def log_message(self, *args):
        pass  # requests go to the request log only

    def do_HEAD(self):
        self.answer(head=True)

    def do_GET(self):
        self.answer(head=False)

    # --- plumbing ---

    def record(self, case, status, sent):
        line = '%s %s %s "%s" %s %s\n' % (case, self.command, self.path,
                                           self.headers.get("Range", "-"), status, sent)
        with self.server.log_lock:
            self.server.log.write(line)
            self.server.log.flush()

    def head(self, status, fields, reason=None):
        """Writes the status line and header fields (a list of pairs), Connection: close last."""
        self.close_connection = True
        text = "HTTP/1.1 %d %s\r\n" % (status, reason or self.responses.get(status, ("",))[0])
        for name, value in fields:
            text += "%s: %s\r\n" % (name, value)
        text += "Connection: close\r\n\r\n"
        self.wfile.write(text.encode("latin-1"))
        self.wfile.flush()

    def send(self, data):
        try:
            self.wfile.write(data)
            self.wfile.flush()
            return len(data)
        except OSError:
            return 0

    def resolve(self):
        """(case, file path, path after the case, query) of the request."""
        parts = urllib.parse.urlsplit(self.path)
        segments = urllib.parse.unquote(parts.path).lstrip("/").split("/", 1)
        case = segments[0]
        rest = segments[1] if len(segments) > 1 else ""
        if ".." in rest.split("/"):
            return case, None, rest, parts.query
        path = os.path.join(self.server.root, *rest.split("/")) if rest else None
        if case == "by-file" and path is not None:
            try:
                with open(path + ".case", encoding="ascii") as f:
                    case = f.read().strip() or "plain"
            except OSError:
                case = "plain"
        return case, path, rest, parts.query

    def requested_range(self, size):
        """(first, last) byte asked for by a Range header, or None."""
        match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
        if not match:
            return None
        last = int(match.group(2)) if match.group(2) else size - 1
        return int(match.group(1)), min(last, size - 1)

    def requested_offset(self):
        asked = self.requested_range(1 << 62)
        return asked[0] if asked else None

    # --- the cases ---

    def answer(self, head):
        case, path, rest, query = self.resolve()
        behaviour = CASES.get(case)
        data = None
        if path is not None and os.path.isfile(path):
            with open(path, "rb") as f:
                data = f.read()
        if behaviour is None or data is None:
            body = b"<html><head><title>404 Not Found</title></head><body>404</body></html>"
            self.head(404, [("Content-Type", "text/html"), ("Content-Length", len(body))])
            self.record(case, 404, 0 if head else self.send(body))
            return
        status, sent = behaviour(self, data, rest, query, head)
        self.record(case, status, sent)

    def plain(self, data, rest, query, head):
        asked = self.requested_range(len(data))
        if asked is not None and asked[0] <= asked[1]:
            first, last = asked
            part = data[first:last + 1]
            self.head(206, [("Content-Length", len(part)),
                            ("Content-Range", "bytes %d-%d/%d" % (first, last, len(data)))])
            return 206, 0 if head else self.send(part)
        self.head(200, [("Content-Length", len(data))])
        return 200, 0 if head else self.send(data)

    def whole(self, data, rest, query, head):
        """200 with the whole file, whatever range was asked for."""
        self.head(200, [("Content-Length", len(data))])
        return 200, 0 if head else self.send(data)

    def reset(self, data, rest, query, head):
        """The right length announced, half the body, then a reset connection."""
        self.head(200, [("Content-Length", len(data))])
        sent = 0 if head else self.send(data[: len(data) // 2])
        # A moment for the client to read what was sent: a reset discards what it has not read.
        time.sleep(RESET_PAUSE_S)
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()
        return 200, sent

    def short(self, data, rest, query, head):
        """Content-Length announces half the file; the whole file is sent."""
        self.head(200, [("Content-Length", len(data) // 2)])
        return 200, 0 if head else self.send(data)

    def long(self, data, rest, query, head):
        """Content-Length announces more than the file; the file is sent and the connection
        closed."""
        self.head(200, [("Content-Length", len(data) + LONG_BY)])
        return 200, 0 if head else self.send(data)

    def drip(self, data, rest, query, head):
        """One byte a second until the client goes away."""
        self.head(200, [("Content-Length", len(data))])
        sent = 0
        if not head:
            for i in range(len(data)):
                if self.send(data[i:i + 1]) == 0:
                    break
                sent += 1
                if sent == 1:
                    self.record("drip", 200, "dripping")
                time.sleep(DRIP_INTERVAL_S)
        return 200, sent

    def redirect(self, location):
        self.head(302, [("Location", location), ("Content-Length", 0)])
        return 302, 0

    def redirect_host(self, data, rest, query, head):
        """To the same file under another host name (this server, well-behaved)."""
        return self.redirect("http://localhost:%d/plain/%s" % (self.server.port, rest))

    def redirect_file(self, data, rest, query, head):
        return self.redirect("file:///C:/windows/win.ini")

    def redirect_loop(self, data, rest, query, head):
        """Each answer sends the client one hop further, for ever."""
        hop = int(urllib.parse.parse_qs(query).get("hop", ["0"])[0]) + 1
        return self.redirect("/redirect-loop/%s?hop=%d" % (rest, hop))

    def big_headers(self, data, rest, query, head):
        """A megabyte of header fields before the file."""
        line = "x" * 1000
        fields = [("X-Fill-%d" % i, line) for i in range(HEADER_FILL_BYTES // 1024)]
        self.head(200, fields + [("Content-Length", len(data))])
        return 200, 0 if head else self.send(data)

    def range_other(self, data, rest, query, head):
        """A ranged request gets 206 with another range than the one asked for."""
        offset = self.requested_offset()
        if not offset:
            return self.whole(data, rest, query, head)
        start = offset // 2
        part = data[start:]
        self.head(206, [("Content-Length", len(part)),
                        ("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))])
        return 206, 0 if head else self.send(part)

    def gzip_body(self, data, rest, query, head):
        """The file gzip-encoded although the client did not ask for it."""
        packed = gzip.compress(data)
        self.head(200, [("Content-Encoding", "gzip"), ("Content-Length", len(packed))])
        return 200, 0 if head else self.send(packed)

    def html200(self, data, rest, query, head):
        self.head(200, [("Content-Type", "text/html"), ("Content-Length", len(HTML_ERROR_PAGE))])
        return 200, 0 if head else self.send(HTML_ERROR_PAGE)

    def empty(self, data, rest, query, head):
        self.head(200, [("Content-Length", 0)])
        return 200, 0


CASES = {
    "plain": Handler.plain,
    "range-ignored": Handler.whole,
    "reset": Handler.reset,
    "short": Handler.short,
    "long": Handler.long,
    "drip": Handler.drip,
    "redirect-host": Handler.redirect_host,
    "redirect-file": Handler.redirect_file,
    "redirect-loop": Handler.redirect_loop,
    "big-headers": Handler.big_headers,
    "range-other": Handler.range_other,
    "gzip": Handler.gzip_body,
    "html200": Handler.html200,
    "empty": Handler.empty,
}


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", default=os.devnull)
    args = parser.parse_args()
    try:
        server = Server(("127.0.0.1", args.port), Handler)
    except OSError:
        server = Server(("127.0.0.1", 0), Handler)
    server.root = os.path.abspath(args.root)
    server.port = server.server_address[1]
    server.log = open(args.log, "a", encoding="latin-1")
    server.log_lock = threading.Lock()
    # Written under another name and renamed, so a reader never sees half a number.
    with open(args.port_file + ".tmp", "w") as f:
        f.write("%d\n" % server.port)
    os.replace(args.port_file + ".tmp", args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
