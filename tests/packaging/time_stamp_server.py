#!/usr/bin/env python3
"""A time-stamp server (RFC 3161) on the loopback address, for the signing test: every POSTed
request is answered by `openssl ts -reply` with the given TSA key and certificate.

Usage: time_stamp_server.py CONFIG PORT_FILE   (writes the port it listens on to PORT_FILE;
serves at most 20 requests, and stops by itself after 120 s)
"""

import subprocess
import sys
import tempfile
import time
from http.server import BaseHTTPRequestHandler, HTTPServer
from pathlib import Path


class Handler(BaseHTTPRequestHandler):
    config = None
    served = 0

    def do_POST(self):
        Handler.served += 1
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as scratch:
            query_file = Path(scratch, "query.tsq")
            reply_file = Path(scratch, "reply.tsr")
            query_file.write_bytes(query)
            status = subprocess.run(
                ["openssl", "ts", "-reply", "-config", self.config, "-queryfile", str(query_file),
                 "-out", str(reply_file)], capture_output=True).returncode
            if status != 0 or not reply_file.exists():
                self.send_error(500, "openssl ts -reply failed")
                return
            reply = reply_file.read_bytes()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *_):
        pass


def main():
    Handler.config = sys.argv[1]
    server = HTTPServer(("127.0.0.1", 0), Handler)
    Path(sys.argv[2]).write_text(str(server.server_address[1]))
    server.timeout = 1
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and Handler.served < 20:
        server.handle_request()  # one request, or none within the time-out
    server.server_close()


if __name__ == "__main__":
    main()
