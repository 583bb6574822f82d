#!/usr/bin/env python3
"""An RFC 3161 time-stamping server on 127.0.0.1 for the signing test: each POSTed query is
answered by `openssl ts -reply` with the TSA of CONFIG. Prints its URL on the first line of its
output once it takes requests, and stops by itself after --lifetime seconds or --max-requests.
    tsa_server.py CONFIG [--lifetime S] [--max-requests N]
"""
import argparse
import http.server
import subprocess
import sys
import tempfile
import time
from pathlib import Path


class Handler(http.server.BaseHTTPRequestHandler):
    config = ""
    served = 0

    def do_POST(self):
        Handler.served += 1
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as work:
            (Path(work) / "query.tsq").write_bytes(query)
            done = subprocess.run(
                ["openssl", "ts", "-reply", "-config", self.config,
                 "-queryfile", "query.tsq", "-out", "reply.tsr"],
                cwd=work, capture_output=True, text=True, timeout=30)
            if done.returncode != 0:
                sys.stderr.write(done.stderr)
                self.send_error(500, "openssl ts -reply failed")
                return
            reply = (Path(work) / "reply.tsr").read_bytes()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):
        sys.stderr.write("tsa_server: " + format % args + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("config", help="openssl configuration with a [tsa] section")
    parser.add_argument("--lifetime", type=float, default=120, help="seconds before it stops")
    parser.add_argument("--max-requests", type=int, default=20, help="requests before it stops")
    args = parser.parse_args()
    Handler.config = str(Path(args.config).resolve())
    with http.server.HTTPServer(("127.0.0.1", 0), Handler) as server:
        server.timeout = 1  # so that the lifetime is checked while no request comes
        print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
        deadline = time.monotonic() + args.lifetime
        while time.monotonic() < deadline and Handler.served < args.max_requests:
            server.handle_request()


if __name__ == "__main__":
    main()
