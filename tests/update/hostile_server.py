#!/usr/bin/env python3
"""A server that misbehaves, for the download tests and bench/faults, on 127.0.0.1.

Prints "PORT <n>" once it listens and serves until it is killed.
  /files/QH-Versions.txt   ROOT/QH-Versions.txt ("@BASE@" -> http://127.0.0.1:<port>),
                           sent as ROOT/list-mode says: ok, short (2 bytes of the
                           declared length, then closed), endless, slow (a byte a second)
  /any/<name>              a small document under any (percent-encoded) name
  /endless/<name>          no declared length, a body without end
  /huge/<name>             declares 100 GiB, then sends without end
  /short/<declared>/<sent>/<name>  declares one length, sends fewer bytes and closes
  /trickle/<declared>/<name>       one byte every 0.2 s
  /drip/<name>             no declared length, one byte every 0.2 s for ever
  /slow/<name>             4 KiB every 50 ms of a declared 40 MB
  /random/<seed>/<name>    one of whole, stall, truncate, toomuch, chosen by the seed;
                           the body is Pattern(seed, size), as bench/faults expects
anything else            404
"""
import http.server
import os
import random
import socketserver
import sys
import time
import urllib.parse

ROOT = sys.argv[1]


def pattern(seed, size):
    """Bytes that tell a whole document from a cut or mixed one."""
    unit = ("%d:" % seed).encode()
    return (unit * (size // len(unit) + 1))[:size]


def random_case(seed):
    rnd = random.Random(seed)
    kind = rnd.choice(["whole", "stall", "truncate", "toomuch"])
    size = rnd.randint(1, 300_000)
    return kind, size


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def head(self, code, length=None, ctype="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        if length is not None:
            self.send_header("Content-Length", str(length))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()

    def send(self, data, pause=0.0):
        try:
            self.wfile.write(data)
            self.wfile.flush()
            if pause:
                time.sleep(pause)
            return True
        except (BrokenPipeError, ConnectionResetError):
            return False

    def endless(self):
        chunk = b"e" * 65536
        while self.send(chunk):
            pass

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path).path.split("/")[1:]
        kind = parts[0] if parts else ""
        if kind == "files" and parts[1:] == ["QH-Versions.txt"]:
            with open(os.path.join(ROOT, "QH-Versions.txt"), "rb") as f:
                body = f.read().replace(b"@BASE@", ("http://127.0.0.1:%d" % self.server.server_port).encode())
            try:
                with open(os.path.join(ROOT, "list-mode")) as f:
                    mode = f.read().strip()
            except OSError:
                mode = "ok"
            if mode == "short":
                self.head(200, len(body), "text/plain")
                self.send(body[:2])
                self.close_connection = True
            elif mode == "endless":
                self.head(200, None, "text/plain")
                self.endless()
            elif mode == "slow":
                self.head(200, len(body), "text/plain")
                for i in range(len(body)):
                    if not self.send(body[i:i + 1], 1.0):
                        break
            else:
                self.head(200, len(body), "text/plain")
                self.send(body)
            return
        if kind == "any":
            self.head(200, 8)
            self.send(b"payload\n")
            return
        if kind == "endless":
            self.head(200, None)
            self.endless()
            return
        if kind == "huge":
            self.head(200, 100 << 30)
            self.endless()
            return
        if kind == "short" and len(parts) == 4:
            self.head(200, int(parts[1]))
            self.send(b"s" * int(parts[2]))
            self.close_connection = True
            return
        if kind == "trickle" and len(parts) == 3:
            self.head(200, int(parts[1]))
            for _ in range(int(parts[1])):
                if not self.send(b"t", 0.2):
                    break
            return
        if kind == "drip" and len(parts) == 2:
            self.head(200, None)
            while self.send(b"d", 0.2):
                pass
            return
        if kind == "slow":
            self.head(200, 4096 * 10000)
            for _ in range(10000):
                if not self.send(b"s" * 4096, 0.05):
                    break
            return
        if kind == "random" and len(parts) == 3:
            seed = int(parts[1])
            case, size = random_case(seed)
            body = pattern(seed, size)
            half = size // 2
            if case == "whole":
                self.head(200, size)
                self.send(body)
            elif case == "stall":
                # Half, then silence past the client's idle limit, then the rest.
                self.head(200, size)
                if self.send(body[:half], 3.0):
                    self.send(body[half:])
            elif case == "truncate":
                self.head(200, size)
                self.send(body[:half])
                self.close_connection = True
            else:  # toomuch: more than the client's limit, no length declared
                self.head(200, None)
                self.send(pattern(seed, 3 << 20))
            return
        self.head(404, 9, "text/plain")
        self.send(b"not found")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


if __name__ == "__main__":
    server = Server(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_port, flush=True)
    server.serve_forever()
