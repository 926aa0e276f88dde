#!/usr/bin/env python3
"""The boundary stage's own HTTPS server on loopback: one port per answer.

    https-server.py CERT KEY PORT_OK PORT_MISSING PORT_MOVED PORT_SLOW LIFETIME_SECONDS

Answers any request with 200, 404 or a 302 redirect by port; the slow port answers after 15 s,
past the check's 10-second limit. It stops by itself after LIFETIME_SECONDS.
"""
import http.server
import socketserver
import ssl
import sys
import threading
import time

cert, key, port_ok, port_missing, port_moved, port_slow, lifetime = sys.argv[1:8]


def handler_for(status, delay=0.0):
    class Handler(http.server.BaseHTTPRequestHandler):
        def answer(self):
            if delay:
                time.sleep(delay)
            self.send_response(status)
            if status == 302:
                self.send_header("Location", "https://localhost:%s/" % port_ok)
            self.send_header("Content-Length", "0")
            self.end_headers()

        do_HEAD = answer
        do_GET = answer

        def log_message(self, *args):
            pass
    return Handler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
for port, status, delay in ((port_ok, 200, 0), (port_missing, 404, 0), (port_moved, 302, 0), (port_slow, 200, 15)):
    server = Server(("127.0.0.1", int(port)), handler_for(status, delay))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
print("ready", flush=True)
time.sleep(float(lifetime))
