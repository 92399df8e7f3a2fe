#!/usr/bin/env python3
"""A server that misbehaves, for the download tests and bench/faults, on 127.0.0.1.

Prints "PORT <n>" once it listens and serves until it is killed. The same answers
come over TLS (ROOT/test-tls-cert.pem) on the port written to ROOT/tls-port, and
through a proxy on the port written to ROOT/proxy-port (it answers as the server does
and appends each request's target to ROOT/proxy.log). Every request's path is
appended to ROOT/requests.log.
  /files/QH-Versions.txt   ROOT/QH-Versions.txt ("@BASE@" -> http://127.0.0.1:<port>),
                           sent as ROOT/list-mode says: ok, short (2 bytes of the
                           declared length, then closed), endless, slow (a byte a second),
                           reset (no length, half, then a reset), close (no length, whole,
                           then closed), gzip (Content-Encoding: gzip), 401, status999,
                           nowhere (a 302 without Location)
  /any/<name>              a small document under any (percent-encoded) name
  /endless/<name>          no declared length, a body without end
  /huge/<name>             declares 100 GiB, then sends without end
  /short/<declared>/<sent>/<name>  declares one length, sends fewer bytes and closes
  /trickle/<declared>/<name>       one byte every 0.2 s
  /drip/<name>             no declared length, one byte every 0.2 s for ever
  /slow/<name>             4 KiB every 50 ms of a declared 40 MB
  /random/<seed>/<name>    one of whole, stall, truncate, toomuch, reset, chosen by the seed;
                           the body is Pattern(seed, size), as bench/faults expects
  /reset/<sent>/<name>     no declared length, <sent> bytes, then a reset (RST)
  /close/<size>/<name>     no declared length, <size> bytes, then closed
  /chunked/<size>/<name>   <size> bytes in chunks, with a trailer
  /chunkcut/<size>/<name>  half of <size> bytes in chunks, then closed
  (the bodies of these four are pattern(size, size), <sent> for reset)
  /redirect/<n>/<name>     n more redirects (301, 302, 303, 307, 308 in turn), relative
                           ones, then to /any/final-<name>
  /downgrade/<name>        redirects to the plain /any/<name>
  /auth/<scheme>/<name>    needs tester:s3cret by Basic or Digest (MD5, qop auth; both
                           offered for digest, which alone is taken; digest-sha256: Digest
                           with SHA-256 alone), else 401
  /challenge/<c>/<name>    401 with a Digest challenge whose realm holds the byte c
                           (two hex digits), and whose nonce does for c = 0a
  /gzip/<size>/<name>      pattern(size, size) with Content-Encoding: gzip and a length
  /tegzip/<size>/<name>    the same with Transfer-Encoding: gzip, until the close
  /badcoding/<coding>/<name>  Content-Encoding: <coding> ("gzip": not gzip data)
  /folded/<n>/<name>       a field folded over n lines of 64 bytes, then "payload\n"
  /status/<code>/<name>    the status line "HTTP/1.1 <code> Odd", then "payload\n"
  /nowhere/<name>          302 without a Location
  /to/<port>/<path...>     302 to http://127.0.0.1:<port>/<path...>
anything else            404
"""
import base64
import gzip
import hashlib
import http.server
import io
import os
import random
import re
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
import urllib.parse

ROOT = sys.argv[1]
USER, PASSWORD, REALM, NONCE = "tester", "s3cret", "qh", "7a5c1e0d"


def pattern(seed, size):
    """Bytes that tell a whole document from a cut or mixed one."""
    unit = ("%d:" % seed).encode()
    return (unit * (size // len(unit) + 1))[:size]


def digest_ok(header, path, algorithm="md5"):
    def h(text):
        return hashlib.new(algorithm, text.encode()).hexdigest()

    if not header or not header.startswith("Digest "):
        return False
    p = {k: (q if v.startswith('"') else v.strip()) for k, v, q in re.findall(r'(\w+)=("([^"]*)"|[^,]*)', header[7:])}
    ha1 = h("%s:%s:%s" % (USER, REALM, PASSWORD))
    ha2 = h("GET:" + p.get("uri", ""))
    want = h(":".join([ha1, NONCE, p.get("nc", ""), p.get("cnonce", ""), "auth", ha2]))
    return p.get("uri") == path and p.get("username") == USER and p.get("qop") == "auth" and p.get("response") == want


def random_case(seed):
    rnd = random.Random(seed)
    kind = rnd.choice(["whole", "stall", "truncate", "toomuch", "reset"])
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

    def raw(self, data):
        """Bytes as they are, status line and fields included."""
        self.close_connection = True
        return self.send(data)

    def reset(self):
        """Ends the connection with a reset (RST) instead of a close (FIN)."""
        try:
            self.wfile.flush()
            time.sleep(0.2)  # what was sent arrives before the reset
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.rfile.close()
            self.wfile.close()
            self.connection.close()
        except OSError:
            pass
        # The handler's own flush and close find these instead.
        self.rfile, self.wfile = io.BytesIO(), io.BytesIO()
        self.close_connection = True

    def chunked(self, body, whole=True):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for i in range(0, len(body) if whole else len(body) // 2, 1000):
            piece = body[i:i + 1000]
            if not self.send(b"%x;part=%d\r\n%s\r\n" % (len(piece), i, piece)):
                return
        if whole:
            self.send(b"0\r\nX-Checked: yes\r\n\r\n")
        self.close_connection = True

    def endless(self):
        chunk = b"e" * 65536
        while self.send(chunk):
            pass

    def do_GET(self):
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(self.path + "\n")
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
            elif mode == "reset":
                self.head(200, None, "text/plain")
                self.send(body[:len(body) // 2])
                self.reset()
            elif mode == "close":
                self.head(200, None, "text/plain")
                self.send(body)
            elif mode == "gzip":
                coded = gzip.compress(body)
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Encoding", "gzip")
                self.send_header("Content-Length", str(len(coded)))
                self.end_headers()
                self.send(coded)
            elif mode == "401":
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="%s"' % REALM)
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif mode == "status999":
                self.raw(b"HTTP/1.1 999 Odd\r\nContent-Length: 8\r\n\r\npayload\n")
            elif mode == "nowhere":
                self.send_response(302)
                self.send_header("Content-Length", "0")
                self.end_headers()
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
            elif case == "reset":
                self.head(200, None)
                self.send(body[:half])
                self.reset()
            else:  # toomuch: more than the client's limit, no length declared
                self.head(200, None)
                self.send(pattern(seed, 3 << 20))
            return
        if kind in ("reset", "close", "chunked", "chunkcut") and len(parts) == 3:
            size = int(parts[1])
            body = pattern(size, size)
            if kind in ("chunked", "chunkcut"):
                self.chunked(body, kind == "chunked")
                return
            self.head(200, None)
            self.send(body)
            if kind == "reset":
                self.reset()
            return
        if kind == "redirect" and len(parts) == 3:
            n = int(parts[1])
            self.send_response([301, 302, 303, 307, 308][n % 5])
            self.send_header("Location", "../%d/%s" % (n - 1, parts[2]) if n > 0 else "/any/final-" + parts[2])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "downgrade" and len(parts) == 2:
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/any/%s" % (PLAIN_PORT, parts[1]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "challenge" and len(parts) == 3:
            c = bytes([int(parts[1], 16)])
            nonce = b"7a" + c + b"5c" if c == b"\n" else NONCE.encode()
            self.raw(b'HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm="q' + c + b'h", nonce="' + nonce +
                     b'", qop="auth", algorithm=MD5\r\nContent-Length: 0\r\n\r\n')
            return
        if kind == "gzip" and len(parts) == 3:
            size = int(parts[1])
            coded = gzip.compress(pattern(size, size))
            self.send_response(200)
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(coded)))
            self.end_headers()
            self.send(coded)
            return
        if kind == "tegzip" and len(parts) == 3:
            size = int(parts[1])
            self.send_response(200)
            self.send_header("Transfer-Encoding", "gzip")
            self.send_header("Connection", "close")
            self.end_headers()
            self.send(gzip.compress(pattern(size, size)))
            self.close_connection = True
            return
        if kind == "badcoding" and len(parts) == 3:
            self.send_response(200)
            self.send_header("Content-Encoding", parts[1])
            self.send_header("Content-Length", "8")
            self.end_headers()
            self.send(b"payload\n")
            return
        if kind == "folded" and len(parts) == 3:
            fold = b"\r\n " + b"f" * 61
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 8\r\nX-Folded: start")
            for _ in range(int(parts[1]) // 1000):
                if not self.send(fold * 1000):
                    return
            self.raw(fold * (int(parts[1]) % 1000) + b"\r\n\r\npayload\n")
            return
        if kind == "status" and len(parts) == 3:
            self.raw(b"HTTP/1.1 " + parts[1].encode() + b" Odd\r\nContent-Length: 8\r\n\r\npayload\n")
            return
        if kind == "to" and len(parts) > 2:
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%s/%s" % (parts[1], "/".join(parts[2:])))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "nowhere" and len(parts) == 2:
            self.send_response(302)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "auth" and len(parts) == 3:
            given = self.headers.get("Authorization")
            basic = "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
            algorithm = "sha256" if parts[1] == "digest-sha256" else "md5"
            if given == basic if parts[1] == "basic" else digest_ok(given, self.path, algorithm):
                self.head(200, 8)
                self.send(b"members\n")
                return
            self.send_response(401)
            if parts[1] == "basic":
                self.send_header("WWW-Authenticate", 'Basic realm="%s"' % REALM)
            elif algorithm == "sha256":
                self.send_header("WWW-Authenticate", 'Digest realm="%s", qop="auth", nonce="%s", algorithm=SHA-256'
                                 % (REALM, NONCE))
            else:
                self.send_header("WWW-Authenticate", 'Basic realm="%s", Digest realm="%s", qop="auth,auth-int", '
                                 'nonce="%s", opaque="0p", algorithm=MD5' % (REALM, REALM, NONCE))
            self.send_header("Content-Length", "6")
            self.end_headers()
            self.send(b"denied")
            return
        self.head(404, 9, "text/plain")
        self.send(b"not found")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


class ProxyHandler(Handler):
    """A proxy that answers itself: the request's absolute address names what to send."""

    def do_GET(self):
        with open(os.path.join(ROOT, "proxy.log"), "a") as log:
            log.write(self.path + "\n")
        super().do_GET()


class TlsServer(Server):
    def get_request(self):
        sock, addr = super().get_request()
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr


def serve_tls():
    tls = TlsServer(("127.0.0.1", 0), Handler)
    tls.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.context.load_cert_chain(os.path.join(ROOT, "test-tls-cert.pem"), os.path.join(ROOT, "test-tls-key.pem"))
    with open(os.path.join(ROOT, "tls-port.tmp"), "w") as f:
        f.write(str(tls.server_port))
    os.replace(os.path.join(ROOT, "tls-port.tmp"), os.path.join(ROOT, "tls-port"))
    tls.serve_forever()


if __name__ == "__main__":
    server = Server(("127.0.0.1", 0), Handler)
    PLAIN_PORT = server.server_port
    if os.path.exists(os.path.join(ROOT, "test-tls-cert.pem")):
        threading.Thread(target=serve_tls, daemon=True).start()
    proxy = Server(("127.0.0.1", 0), ProxyHandler)
    with open(os.path.join(ROOT, "proxy-port"), "w") as f:
        f.write(str(proxy.server_port))
    threading.Thread(target=proxy.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_port, flush=True)
    server.serve_forever()
