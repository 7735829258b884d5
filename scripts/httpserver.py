#!/usr/bin/env python3
"""A small HTTP server for the download tests: serves the files of one folder on 127.0.0.1
and answers, on request, the way real servers and networks fail.

    httpserver.py --root DIR --port-file FILE

It listens on a free port and writes that port to FILE once it accepts connections. Every
request is appended to DIR/requests.log as "METHOD PATH". Paths:

    /files/NAME          the file DIR/NAME
    /get.php?id=NAME     the same file, behind a query
    /redirect/NAME       302 to /files/NAME
    /status/CODE/NAME    the status CODE with a small HTML page as its body
    /cut/NAME            the full Content-Length, half of the body, then the connection drops
    /hold/NAME           1 KB every 20 ms until the file DIR/NAME.release exists, then the rest
    /stall/NAME          200 with the file's Content-Length, then not one byte: the connection
                         stays open until the client closes it (at most 300 s)
    /trickle/NAME        200 with the file's Content-Length, then 100 bytes every half second
                         (a 20 KB file takes 100 s) until the file is sent or the client closes
    /empty/NAME          200 with an empty body
    /long/NAME           200 announcing and sending the file followed by as many zero bytes
    /endless/NAME        200 without a length: the file, then zero bytes until the client
                         stops reading (at most 1 GiB or 60 s)
    /loop/N              302 to /loop/N+1 (with the same query), without end
    /unc/NAME            302 to the Windows path \\\\127.0.0.1\\share\\NAME
    /file/NAME           302 to file:///C:/NAME
"""

import argparse
import os
import select
import socket
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

CHUNK = 64 * 1024


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "YBTestServer/1.0"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def record(self):
        with open(os.path.join(self.server.root, "requests.log"), "a", encoding="utf-8") as log:
            log.write(f"{self.command} {self.path}\n")

    def file_path(self, name):
        name = unquote(name)
        if not name or "/" in name or "\\" in name or name.startswith("."):
            return None
        path = os.path.join(self.server.root, name)
        return path if os.path.isfile(path) else None

    def send_page(self, code, text):
        body = f"<html><body><h1>{code}</h1><p>{text}</p></body></html>".encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def start_file(self, path):
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        return size

    def send_file(self, path):
        self.start_file(path)
        with open(path, "rb") as source:
            while True:
                block = source.read(CHUNK)
                if not block:
                    break
                self.wfile.write(block)

    def send_cut(self, path):
        size = self.start_file(path)
        with open(path, "rb") as source:
            self.wfile.write(source.read(size // 2))
        self.wfile.flush()
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def send_paced(self, path, size, pause, release=None):
        """The file in blocks of size bytes with a pause after each; once the file release
        exists (when one is named), the rest at full speed."""
        self.start_file(path)
        with open(path, "rb") as source:
            while release is None or not os.path.exists(release):
                block = source.read(size)
                if not block:
                    return
                self.wfile.write(block)
                self.wfile.flush()
                time.sleep(pause)
            while True:
                block = source.read(CHUNK)
                if not block:
                    break
                self.wfile.write(block)

    def send_stalled(self, path):
        self.start_file(path)
        self.wfile.flush()
        self.close_connection = True
        deadline = time.monotonic() + 300
        # Reads what the client may still send; an empty read means it closed the connection.
        while time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 1)
            if readable and not self.connection.recv(4096):
                return

    def send_empty(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def send_long(self, path):
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(2 * size))
        self.end_headers()
        with open(path, "rb") as source:
            self.wfile.write(source.read())
        self.wfile.write(bytes(size))

    def send_endless(self, path):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        with open(path, "rb") as source:
            self.wfile.write(source.read())
        zeros = bytes(CHUNK)
        deadline = time.monotonic() + 60
        for _ in range((1 << 30) // CHUNK):
            if time.monotonic() > deadline:
                break
            self.wfile.write(zeros)

    def send_redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        self.record()
        url = urlsplit(self.path)
        parts = url.path.split("/")
        try:
            if url.path == "/get.php":
                name = parse_qs(url.query).get("id", [""])[0]
                kind, rest = "files", [name]
            elif len(parts) >= 3 and parts[0] == "":
                kind, rest = parts[1], parts[2:]
            else:
                kind, rest = "", []
            if kind == "loop" and len(rest) == 1 and rest[0].isdigit():
                self.send_redirect(f"/loop/{int(rest[0]) + 1}" + (f"?{url.query}" if url.query else ""))
                return
            if kind == "unc" and len(rest) == 1:
                self.send_redirect("\\\\127.0.0.1\\share\\" + rest[0])
                return
            if kind == "file" and len(rest) == 1:
                self.send_redirect("file:///C:/" + rest[0])
                return
            if kind == "status" and len(rest) == 2 and rest[0].isdigit():
                self.send_page(int(rest[0]), f"The test server answers {rest[0]} for {rest[1]}.")
                return
            path = self.file_path(rest[0]) if len(rest) == 1 else None
            if path is None:
                self.send_page(404, "Not found.")
            elif kind == "files":
                self.send_file(path)
            elif kind == "redirect":
                self.send_response(302)
                self.send_header("Location", "/files/" + rest[0])
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif kind == "cut":
                self.send_cut(path)
            elif kind == "hold":
                self.send_paced(path, 1024, 0.02, path + ".release")
            elif kind == "stall":
                self.send_stalled(path)
            elif kind == "trickle":
                self.send_paced(path, 100, 0.5)
            elif kind == "empty":
                self.send_empty()
            elif kind == "long":
                self.send_long(path)
            elif kind == "endless":
                self.send_endless(path)
            else:
                self.send_page(404, "Not found.")
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    os.makedirs(args.root, exist_ok=True)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = os.path.abspath(args.root)
    temporary = args.port_file + ".tmp"
    with open(temporary, "w", encoding="ascii") as port_file:
        port_file.write(str(server.server_address[1]))
    os.replace(temporary, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
