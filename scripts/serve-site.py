#!/usr/bin/env python3
"""Serves a built web site (scripts/build-web.sh) on this machine: each file with its own type,
and the precompressed copy the build put beside it (FILE.br, FILE.gz) to a browser that takes it.

    scripts/serve-site.py DIR PORT [ADDRESS]     (ADDRESS defaults to 127.0.0.1; PORT 0: any free)
"""
import http.server
import os
import posixpath
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".txt": "text/plain; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".ico": "image/x-icon",
}
ENCODINGS = [("br", ".br"), ("gzip", ".gz")]  # in the order of preference


def accepted_encodings(header):
    accepted = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        if params.strip().replace(" ", "") in ("q=0", "q=0.0", "q=0.00", "q=0.000"):
            continue
        accepted.add(name.strip().lower())
    return accepted


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."
    server_version = "brimvolt-site"

    def resolve(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        path = posixpath.normpath(path)
        parts = [p for p in path.split("/") if p and p not in (".", "..")]
        file = os.path.join(self.root, *parts)
        if os.path.isdir(file):
            file = os.path.join(file, "index.html")
        return file

    def do_GET(self):
        self.answer(with_body=True)

    def do_HEAD(self):
        self.answer(with_body=False)

    def answer(self, with_body):
        file = self.resolve()
        if not os.path.isfile(file) or file.endswith((".br", ".gz")):
            self.send_error(404, "Not Found")
            return
        accepted = accepted_encodings(self.headers.get("Accept-Encoding"))
        body_file, encoding = file, None
        for name, suffix in ENCODINGS:
            if name in accepted and os.path.isfile(file + suffix):
                body_file, encoding = file + suffix, name
                break
        size = os.path.getsize(body_file)
        self.send_response(200)
        self.send_header("Content-Type",
                         TYPES.get(os.path.splitext(file)[1], "application/octet-stream"))
        self.send_header("Content-Length", str(size))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        # Always asked again: a rebuilt site is seen at the next load (the service worker keeps
        # the offline copy).
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Last-Modified", self.date_time_string(int(os.path.getmtime(file))))
        self.end_headers()
        if with_body:
            with open(body_file, "rb") as body:
                self.wfile.write(body.read())


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    Handler.root = os.path.abspath(sys.argv[1])
    address = sys.argv[3] if len(sys.argv) == 4 else "127.0.0.1"
    server = http.server.ThreadingHTTPServer((address, int(sys.argv[2])), Handler)
    # Port 0 takes a free one: the line says which.
    print(f"Serving {sys.argv[1]} on http://{address}:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
