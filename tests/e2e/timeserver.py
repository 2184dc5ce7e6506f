"""A loopback HTTP server that stands in for the viewer's time server.

The viewer's HTTP component honours the http_proxy variable, so a test gives
the program http_proxy=server.url and this server receives the request
(`GET http://<host>:80/123.123 HTTP/1.1`) and answers as the test chose:

    with TimeServer(Reply.date("Thu, 25 Apr 2013 03:41:25 GMT")) as server:
        app = self.start(VIEWER, env={"http_proxy": server.url})
        ...
        request = server.wait_request()
        self.assertEqual(request.line, b"GET http://.../123.123 HTTP/1.1")

Replies: a status with any number of Date headers (Reply.date, Reply.dates,
Reply(status=404, dates=[...])), an answer after a delay (delay=seconds),
a connection held open without an answer (Reply.hang), a connection closed
without an answer (Reply.close), raw bytes (Reply.raw), a 1 MB header block
(Reply.big_headers) and a hundred Date headers (Reply.dates([...] * 100)).
The server binds 127.0.0.1 on a free port, serves from a thread, records
every request, and stops by itself after `lifetime` seconds; a held
connection is released then at the latest.

Run alone it serves one reply for manual trials:
    python3 timeserver.py --date "Thu, 25 Apr 2013 03:41:25 GMT" [--status 404] [--mode hang]
"""

import argparse
import socket
import threading
import time

MAX_REQUEST = 64 * 1024

REASONS = {200: "OK", 304: "Not Modified", 404: "Not Found", 500: "Internal Server Error"}


class Reply:
    """What the server does with one request."""

    ANSWER, HANG, CLOSE, RAW = "answer", "hang", "close", "raw"

    def __init__(self, status=200, dates=(), headers=(), body=b"", delay=0.0, action=ANSWER, raw=b""):
        self.status = status
        self.dates = list(dates)          # values of Date headers, in order
        self.headers = list(headers)      # further (name, value) pairs, before the dates
        self.body = body
        self.delay = delay                # seconds before the answer (or the close)
        self.action = action
        self.raw = raw

    @classmethod
    def date(cls, value, status=200, **kw):
        """One Date header with this value, e.g. "Thu, 25 Apr 2013 03:41:25 GMT"."""
        return cls(status=status, dates=[value], **kw)

    @classmethod
    def dates(cls, values, status=200, **kw):
        return cls(status=status, dates=values, **kw)

    @classmethod
    def hang(cls):
        """Accepts, reads the request and never answers."""
        return cls(action=cls.HANG)

    @classmethod
    def close(cls, delay=0.0):
        """Reads the request and closes the connection without a byte."""
        return cls(action=cls.CLOSE, delay=delay)

    @classmethod
    def raw_bytes(cls, data, delay=0.0):
        """Sends these bytes (no HTTP at all, if so chosen) and closes."""
        return cls(action=cls.RAW, raw=bytes(data), delay=delay)

    @classmethod
    def big_headers(cls, size=1 << 20, date=None, date_first=False, status=200):
        """A header block of about `size` bytes of filler headers (lines of
        about 1000 bytes), with an optional Date header before or after."""
        line = 1000
        headers = [(f"X-Filler-{i:05d}", "a" * (line - 18)) for i in range(max(1, -(-size // line)))]
        reply = cls(status=status, dates=[date] if date else [])
        if date and date_first:
            reply.headers, reply.dates = [("Date", date)] + headers, []
        else:
            reply.headers = headers
        return reply

    def encode(self):
        if self.action == self.RAW:
            return self.raw
        lines = [f"HTTP/1.1 {self.status} {REASONS.get(self.status, 'Status')}"]
        lines += [f"{name}: {value}" for name, value in self.headers]
        lines += [f"Date: {value}" for value in self.dates]
        lines += [f"Content-Length: {len(self.body)}", "Connection: close", "", ""]
        return "\r\n".join(lines).encode("latin-1") + self.body


class Request:
    """A received request: its line, its headers in order and its raw bytes."""

    def __init__(self, raw, peer):
        self.raw = raw
        self.peer = peer
        self.time = time.time()
        head = raw.split(b"\r\n\r\n", 1)[0]
        lines = head.split(b"\r\n")
        self.line = lines[0]
        parts = self.line.split(b" ")
        self.method = parts[0] if parts else b""
        self.target = parts[1] if len(parts) > 1 else b""
        self.version = parts[2] if len(parts) > 2 else b""
        self.headers = []
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            self.headers.append((name.decode("latin-1"), value.strip().decode("latin-1")))

    def header(self, name):
        """The first value of a header (case-insensitive name), or None."""
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def __repr__(self):
        return f"<Request {self.line!r} {self.headers}>"


class TimeServer:
    def __init__(self, reply=None, lifetime=120.0, replies=None):
        """reply serves every request; replies (a list) serves them in
        turn, the last one repeating. The server ends after `lifetime` s."""
        self._replies = list(replies) if replies else [reply or Reply.date("Thu, 25 Apr 2013 03:41:25 GMT")]
        self.lifetime = lifetime
        self.requests = []
        self.connections = 0
        self._lock = threading.Condition()
        self._stop = threading.Event()
        self._threads = []
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(16)
        self._listener.settimeout(0.2)
        self.port = self._listener.getsockname()[1]
        self.url = f"http://127.0.0.1:{self.port}"
        self._deadline = None
        self._thread = None

    # -- control --

    def start(self):
        self._deadline = time.monotonic() + self.lifetime
        self._thread = threading.Thread(target=self._serve, name="timeserver", daemon=True)
        self._thread.start()
        return self

    def set_reply(self, reply):
        with self._lock:
            self._replies = [reply]

    def stop(self):
        self._stop.set()
        if self._thread:
            self._thread.join(5)
        for thread in list(self._threads):
            thread.join(5)
        self._listener.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def wait_request(self, count=1, timeout=30):
        """Waits until `count` requests have arrived; returns the last of them."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while len(self.requests) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"{len(self.requests)} of {count} requests arrived")
                self._lock.wait(left)
            return self.requests[count - 1]

    # -- serving --

    def _serve(self):
        while not self._stop.is_set() and time.monotonic() < self._deadline:
            try:
                conn, peer = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                break
            with self._lock:
                reply = self._replies[min(self.connections, len(self._replies) - 1)]
                self.connections += 1
            thread = threading.Thread(target=self._handle, args=(conn, peer, reply), daemon=True)
            self._threads.append(thread)
            thread.start()
        self._stop.set()
        self._listener.close()

    def _remaining(self):
        return max(0.0, self._deadline - time.monotonic())

    def _handle(self, conn, peer, reply):
        with conn:
            conn.settimeout(0.2)
            raw = b""
            read_until = time.monotonic() + min(10.0, self._remaining())
            while b"\r\n\r\n" not in raw and len(raw) < MAX_REQUEST and time.monotonic() < read_until:
                if self._stop.is_set():
                    return
                try:
                    chunk = conn.recv(4096)
                except socket.timeout:
                    continue
                except OSError:
                    break
                if not chunk:
                    break
                raw += chunk
            with self._lock:
                self.requests.append(Request(raw, peer))
                self._lock.notify_all()
            if reply.action == Reply.HANG:
                self._stop.wait(self._remaining())
                return
            if reply.delay and self._stop.wait(min(reply.delay, self._remaining())):
                return
            if reply.action == Reply.CLOSE:
                return
            conn.settimeout(max(1.0, min(30.0, self._remaining())))
            try:
                conn.sendall(reply.encode())
                conn.shutdown(socket.SHUT_WR)
                # Let the client read everything before the socket closes.
                conn.settimeout(1.0)
                while conn.recv(4096):
                    pass
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--date", action="append", default=[], help="a Date header value (repeatable)")
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--mode", choices=["answer", "hang", "close"], default="answer")
    parser.add_argument("--lifetime", type=float, default=60.0)
    args = parser.parse_args()
    reply = Reply(status=args.status, dates=args.date, delay=args.delay, action=args.mode)
    with TimeServer(reply, lifetime=args.lifetime) as server:
        print(f"http_proxy={server.url}", flush=True)
        seen = 0
        while not server._stop.is_set():
            time.sleep(0.2)
            for request in server.requests[seen:]:
                print(request.raw.decode("latin-1"), flush=True)
            seen = len(server.requests)


if __name__ == "__main__":
    main()
