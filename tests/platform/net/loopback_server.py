"""A web server on loopback for the network tests.

Usage: loopback_server.py PORT_FILE MODE [FOLDER] [CERT KEY]
MODE "plain" or "tls" serves the routes below; "proxy" answers every request itself, naming the URL it was asked
for (and the credentials it was given), as a forwarding proxy would be asked, and redirects "/redirect" as the plain
server does. The chosen port is written to PORT_FILE once the server listens, and every request's first line is
added to PORT_FILE.hits as it arrives.
"""
import http.server
import os
import ssl
import sys
import time
import urllib.parse

PAYLOAD = bytes((i * 7 + 3) % 256 for i in range(10000))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = "."
    proxy = False
    hits = None

    def parse_request(self):
        parsed = super().parse_request()
        with open(self.hits, "a") as f:
            f.write(self.requestline + "\n")
        return parsed

    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, length=True, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if not length:
            self.close_connection = True

    def redirect(self, location, status=302):
        self.send_response(status)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    # "/redirect?to=URL&status=N" sends the request on to URL with status N (302 when none is given).
    def redirect_as_asked(self):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        return self.redirect(query["to"][0], int(query.get("status", ["302"])[0]))

    def do_GET(self):
        if urllib.parse.urlsplit(self.path).path == "/redirect":
            return self.redirect_as_asked()
        if self.proxy:
            auth = self.headers.get("Proxy-Authorization")
            return self.send_body(("proxied " + self.path + (" " + auth if auth else "")).encode())
        path = self.path.split("?")[0]
        if path == "/payload.bin":
            return self.send_body(PAYLOAD)
        if path == "/nolength.bin":
            return self.send_body(PAYLOAD, length=False)
        if path == "/short.bin":
            self.send_response(200)
            self.send_header("Content-Length", str(len(PAYLOAD)))
            self.end_headers()
            self.wfile.write(PAYLOAD[:100])
            self.wfile.flush()
            self.close_connection = True
            return
        if path == "/stall.bin":
            self.send_response(200)
            self.send_header("Content-Length", str(len(PAYLOAD)))
            self.end_headers()
            self.wfile.write(PAYLOAD[:100])
            self.wfile.flush()
            time.sleep(120)
            return
        if path.startswith("/echo/"):
            return self.send_body(self.path.encode(), content_type="text/plain")
        if path == "/method":
            length = int(self.headers.get("Content-Length", "0"))
            return self.send_body(("GET %d %s" % (length, self.headers.get("User-Agent", ""))).encode())
        if path == "/to-file":
            return self.redirect("file:///etc/hostname")
        if path == "/to-payload":
            return self.redirect("/payload.bin")
        if path.startswith("/to-plain/"):
            return self.redirect("http://127.0.0.1:%s/payload.bin" % path.split("/")[2])
        if path == "/loop":
            return self.redirect("/loop")
        if path.startswith("/files/"):
            try:
                with open(os.path.join(self.folder, os.path.basename(path)), "rb") as f:
                    return self.send_body(f.read())
            except OSError:
                pass
        if path == "/text.txt":
            return self.send_body("テキスト".encode("cp932") + b"\0tail", content_type="text/plain")
        return self.send_body(b"not here", status=404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if urllib.parse.urlsplit(self.path).path == "/redirect":
            return self.redirect_as_asked()
        if self.path == "/post-then-see-other":
            return self.redirect("/method", status=303)
        reply = "POST %s %s" % (self.headers.get("Content-Type", ""), body.decode())
        self.send_body(reply.encode())


def main():
    port_file, mode = sys.argv[1], sys.argv[2]
    Handler.folder = sys.argv[3] if len(sys.argv) > 3 else "."
    Handler.proxy = mode == "proxy"
    Handler.hits = port_file + ".hits"
    open(Handler.hits, "w").close()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if mode == "tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[4], sys.argv[5])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(port_file + ".part", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".part", port_file)
    server.serve_forever()


main()
