"""The two servers of the overstep-upload tests, on free loopback ports.

An HTTP server that records every request (method, path, content type, body
as hex) as one JSON line in <dir>/requests.jsonl and answers by path, and an
FTP server with one user whose home folder <dir>/ftp holds the folder "in".
Prints "PID <pid>", "HTTP <port>" and "FTP <port>", then serves until killed.
"""
import http.server
import json
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

# pyftpdlib logs every command otherwise.
logging.basicConfig(level=logging.WARNING)

root = sys.argv[1]
user, password = sys.argv[2], sys.argv[3]
secret = os.path.join(root, "secret")

ANSWERS = {
    "/ok": b"<answer><code>0</code><description>accepted</description></answer>",
    "/code7": "<answer><code>7</code><description>Ошибка данных</description></answer>".encode(),
    "/nocode": b"<answer><status>fine</status></answer>",
    "/notxml": b"this is no xml",
    "/big": b"<answer><code>0</code>" + b"<x/>" * (300 * 1024) + b"</answer>",
    "/dtd": ('<?xml version="1.0"?><!DOCTYPE answer [<!ENTITY e SYSTEM "file://%s">]>'
             '<answer><code>7</code><description>&e;</description></answer>' % secret).encode(),
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        with open(os.path.join(root, "requests.jsonl"), "a") as f:
            f.write(json.dumps({"method": "POST", "path": self.path,
                                "type": self.headers.get("Content-Type"),
                                "body": body.hex()}) + "\n")
        if self.path == "/close":
            self.close_connection = True
            self.connection.close()
            return
        if self.path not in ANSWERS:
            self.send_response(500)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        answer = ANSWERS[self.path]
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=httpd.serve_forever, daemon=True).start()

home = os.path.join(root, "ftp")
os.makedirs(os.path.join(home, "in"), exist_ok=True)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm="elradfmw")
FTPHandler.authorizer = authorizer
ftpd = FTPServer(("127.0.0.1", 0), FTPHandler)

print("PID", os.getpid())
print("HTTP", httpd.server_address[1])
print("FTP", ftpd.address[1])
sys.stdout.flush()
ftpd.serve_forever()
