#!/usr/bin/env python3
"""HTTP server for the versions browser tests, on 127.0.0.1 and a free port.

Prints "PORT <n>" once it listens and serves until it is killed.
  /files/<name>        a file of the folder given as argument; "@BASE@" in .txt
                       files becomes http://127.0.0.1:<port>
  /auth/<name>         needs Basic tester:s3cret, else 401
  /pdf/<name>          a small document with the type application/pdf
  /big/<bytes>/<name>  that many bytes
  /slow/<name>         a large document sent slowly (for aborting)
  /any/<name>          a small document under any (percent-encoded) name
anything else          404
"""
import base64
import http.server
import os
import sys
import time
import urllib.parse

ROOT = sys.argv[1]
CREDENTIALS = "Basic " + base64.b64encode(b"tester:s3cret").decode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body=b"", ctype="application/octet-stream", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        parts = path.split("/")[1:]
        kind = parts[0] if parts else ""
        if kind == "files" and len(parts) == 2:
            name = os.path.basename(urllib.parse.unquote(parts[1]))
            full = os.path.join(ROOT, name)
            if not name or not os.path.isfile(full):
                return self.answer(404, b"not found", "text/plain")
            with open(full, "rb") as f:
                body = f.read()
            if name.endswith(".txt"):
                base = "http://127.0.0.1:%d" % self.server.server_port
                body = body.replace(b"@BASE@", base.encode())
            return self.answer(200, body, "text/plain")
        if kind == "auth":
            if self.headers.get("Authorization") != CREDENTIALS:
                return self.answer(401, b"denied", "text/plain", [("WWW-Authenticate", 'Basic realm="qh"')])
            return self.answer(200, b"members only\n")
        if kind == "pdf":
            return self.answer(200, b"%PDF-1.4\n%%EOF\n", "application/pdf")
        if kind == "big" and len(parts) == 3:
            return self.answer(200, b"x" * int(parts[1]))
        if kind == "any":
            return self.answer(200, b"payload\n")
        if kind == "slow":
            chunk = b"s" * 4096
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(chunk) * 10000))
            self.end_headers()
            try:
                for _ in range(10000):
                    self.wfile.write(chunk)
                    self.wfile.flush()
                    time.sleep(0.05)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        return self.answer(404, b"not found", "text/plain")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print("PORT %d" % server.server_port, flush=True)
server.serve_forever()
