#!/usr/bin/env python3
"""A deliberately slow origin on 127.0.0.1: static files with byte ranges, where every
response waits LATENCY ms before its headers (think: one RTT to a remote server) and its
body is paced at RATE MiB/s (think: per-connection throughput of a remote server), with no
initial burst. This is the case our proxy's parallel sub-requests are meant for;
nginx's limit_rate cannot stand in for it (it allows a 1-second burst per request, so
512 KiB sub-requests are never slowed down).

usage: slow-origin.py [--port 18085] [--root /tmp/bench-data] [--latency-ms 20] [--rate-mib 16]
Binds 127.0.0.1 only. Serves until killed (by its PID; see servers.sh).
"""
import argparse
import os
import re
import socket
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

A = None
CHUNK = 64 * 1024


class H(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "slow-origin"

    def log_message(self, *a):
        pass

    def do_HEAD(self):
        self.serve(False)

    def do_GET(self):
        self.serve(True)

    def serve(self, body):
        time.sleep(A.latency_ms / 1000.0)
        name = os.path.basename(self.path.split("?", 1)[0])
        path = os.path.join(A.root, name)
        if not name or not os.path.isfile(path):
            return self.plain(404, b"not found\n")
        size = os.path.getsize(path)
        start, end, status = 0, size - 1, 200
        rng = self.headers.get("Range")
        if rng:
            m = re.fullmatch(r"\s*bytes=(\d*)-(\d*)\s*", rng)
            if not m or (m.group(1) == "" and m.group(2) == ""):
                return self.plain(416, b"bad range\n", {"Content-Range": f"bytes */{size}"})
            if m.group(1) == "":
                start, end = max(0, size - int(m.group(2))), size - 1
            else:
                start = int(m.group(1))
                end = min(size - 1, int(m.group(2))) if m.group(2) else size - 1
            if start >= size or start > end:
                return self.plain(416, b"unsatisfiable\n", {"Content-Range": f"bytes */{size}"})
            status = 206
        self.send_response(status)
        self.send_header("Content-Type", "video/mp4" if name.endswith(".mp4") else "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(end - start + 1))
        if status == 206:
            self.send_header("Content-Range", f"bytes {start}-{end}/{size}")
        self.end_headers()
        if not body:
            return
        self.wfile.flush()
        rate = A.rate_mib * 1024 * 1024
        sock = self.connection
        with open(path, "rb") as f:
            off, left, t0 = start, end - start + 1, time.monotonic()
            while left > 0:
                due = t0 + (off - start) / rate  # pace: no burst, even the first chunk
                d = due - time.monotonic()
                if d > 0:
                    time.sleep(d)
                n = os.sendfile(sock.fileno(), f.fileno(), off, min(CHUNK, left))
                if n <= 0:
                    break
                off += n
                left -= n

    def plain(self, code, msg, extra=None):
        self.send_response(code)
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(msg)))
        self.end_headers()
        self.wfile.write(msg)


class S(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 1024

    def server_bind(self):
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        super().server_bind()


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=18085)
    ap.add_argument("--root", default=os.environ.get("BENCH_DATA", "/tmp/bench-data"))
    ap.add_argument("--latency-ms", type=float, default=20)
    ap.add_argument("--rate-mib", type=float, default=16)
    A = ap.parse_args()
    S(("127.0.0.1", A.port), H).serve_forever()
