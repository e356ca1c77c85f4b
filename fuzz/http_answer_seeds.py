"""Writes raw HTTP answers into the folder given: plain, without length, chunked, cut short, redirects, odd statuses."""
import sys
from pathlib import Path

folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
body = bytes(range(256)) * 4
answers = {
    "ok": b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body,
    "no_length": b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body,
    "chunked": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" + body[:16] + b"\r\n0\r\n\r\n",
    "short": b"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body[:100],
    "huge_length": b"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc",
    "negative_length": b"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc",
    "two_lengths": b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
    "redirect": b"HTTP/1.1 302 Found\r\nLocation: http://127.1/secret\r\nContent-Length: 0\r\n\r\n",
    "redirect_relative": b"HTTP/1.1 307 Temporary Redirect\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n",
    "not_found": b"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnone",
    "continue": b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
    "http10": b"HTTP/1.0 200 OK\r\n\r\n" + body[:50],
    "garbage": b"\x00\xffHTTP/9 abc\r\n\r\n",
}
for name, answer in answers.items():
    (folder / name).write_bytes(answer)
