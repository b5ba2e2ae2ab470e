#!/usr/bin/env python3
"""A small https server for the download tests, on 127.0.0.1 only.

Usage: https_media_server.py CERT KEY FOLDER LOG

Prints its port on the first line of standard output, then serves until killed:
  /files/NAME            the file NAME of FOLDER, with its length
  /page/...              an HTML page (whatever the name says)
  /upper/...             a page whose tag is in capitals
  /svg/...               an SVG drawing after some blank lines
  /missing/...           404
  /hangup/NAME           says the length of FOLDER/NAME, sends part of it and hangs up
  /go?to=ADDRESS         302 to ADDRESS
  /loop/N.mp4            302 to /loop/N+1.mp4, without end
  /endless/NAME          the start of FOLDER/NAME, then zeros without a length, until hung up
  /slow/NAME             the start of FOLDER/NAME, then one byte every 50 ms
  /paced/NAME            FOLDER/NAME with its length, in ten pieces 150 ms apart
Every request's path is appended to LOG, one line each, before it is answered (followed by
" X-Curlrc: VALUE" when the request carries that header).
The server stops when its standard input ends (the test that started it has ended).
"""
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

cert, key, folder, log = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def file_bytes(self, name):
        with open(os.path.join(folder, os.path.basename(name)), "rb") as f:
            return f.read()

    def send(self, code, body, kind="application/octet-stream", length=None, extra=()):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if body:
            self.wfile.write(body)

    def do_GET(self):
        with open(log, "a") as f:
            mark = self.headers.get("X-Curlrc")
            f.write(self.path + (" X-Curlrc: " + mark if mark else "") + "\n")
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/")
        route = parts[1] if len(parts) > 1 else ""
        name = urllib.parse.unquote(parts[-1])
        try:
            if route == "files":
                data = self.file_bytes(name)
                self.send(200, data, length=len(data))
            elif route == "page":
                body = b"<!DOCTYPE html><html><body>Not a file</body></html>"
                self.send(200, body, "text/html", len(body))
            elif route == "upper":
                body = b"\n<HTML><BODY>Moved</BODY></HTML>"
                self.send(200, body, "text/html", len(body))
            elif route == "svg":
                body = b"\n\n  <svg xmlns='http://www.w3.org/2000/svg'/>"
                self.send(200, body, "image/svg+xml", len(body))
            elif route == "missing":
                self.send(404, b"gone", "text/plain", 4)
            elif route == "hangup":
                data = self.file_bytes(name)
                self.send(200, data[: len(data) // 3], length=len(data))
                self.wfile.flush()
                self.connection.shutdown(2)
            elif route == "go":
                to = urllib.parse.parse_qs(url.query)["to"][0]
                self.send(302, b"", "text/plain", 0, [("Location", to)])
            elif route == "loop":
                n = int(name.split(".")[0]) + 1
                self.send(302, b"", "text/plain", 0, [("Location", "/loop/%d.mp4" % n)])
            elif route == "endless":
                self.send(200, self.file_bytes(name)[:4096])
                zeros = bytes(1 << 20)
                while True:
                    self.wfile.write(zeros)
            elif route == "paced":
                data = self.file_bytes(name)
                self.send(200, b"", length=len(data))
                step = (len(data) + 9) // 10
                for at in range(0, len(data), step):
                    self.wfile.write(data[at : at + step])
                    self.wfile.flush()
                    time.sleep(0.15)
            elif route == "slow":
                self.send(200, self.file_bytes(name)[:64])
                while True:
                    self.wfile.flush()
                    time.sleep(0.05)
                    self.wfile.write(b"\0")
            else:
                self.send(404, b"", "text/plain", 0)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, address = super().get_request()
        sock.settimeout(30)
        return context.wrap_socket(sock, server_side=True), address

    def handle_error(self, request, client_address):
        pass


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)


def stop_at_end_of_input():
    sys.stdin.buffer.read()
    os._exit(0)


threading.Thread(target=stop_at_end_of_input, daemon=True).start()
server.serve_forever()
