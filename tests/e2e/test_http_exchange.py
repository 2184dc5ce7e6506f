"""The request exchange under Wine as a program without windows uses it
(win/http_exchange.h, HttpGet): http_probe.exe asks a loopback server and
prints whether an answer came within its wait, the status, the header
block and the body's bytes. The viewers take the same exchange behind
their wait window."""

import re
import time
import unittest

from harness import E2ETestCase, find_program
from test_viewer import closed_port
from timeserver import Reply, TimeServer

PROBE = find_program("http_probe.exe")

ALL_BYTES = bytes(range(256))
MIB = 1 << 20
LINE = re.compile(rb"finished=(\d) missing=(\d) status=(-?\d+) headers=(\S+) body=(\S+)")


@unittest.skipUnless(PROBE, "http_probe.exe not built")
class ExchangeTests(E2ETestCase):
    def serve(self, *replies):
        server = TimeServer(replies=list(replies), lifetime=60).start()
        self.addCleanup(server.stop)
        return server

    def ask(self, url, wait_ms=10000, header=None, subdir=None):
        """Runs the probe; returns (finished, status, header block, body)
        and how long the program ran."""
        args = [url, str(wait_ms)] + (list(header) if header else [])
        started = time.monotonic()
        app = self.start(PROBE, subdir=subdir, args=args)
        self.assertExitCode(app, 0, timeout=60)
        took = time.monotonic() - started
        found = LINE.search(app.log())
        self.assertIsNotNone(found, app.log()[-500:])
        finished, missing, status, headers, body = found.groups()
        self.assertEqual(missing, b"0", "the system's request component is there")

        def unhex(text):
            return b"" if text == b"-" else bytes.fromhex(text.decode())

        return (finished == b"1", int(status), unhex(headers), unhex(body)), took

    def test_status_and_body_as_sent(self):
        cases = [
            # (name, reply, status, body)
            ("a beacon", Reply(body=b'{"round":7,"signature":"ab"}'), 200, b'{"round":7,"signature":"ab"}'),
            ("404 with an empty body", Reply(status=404), 404, b""),
            ("425, a future round", Reply(status=425, body=b"Requested future beacon"), 425,
             b"Requested future beacon"),
            ("500", Reply(status=500, body=b"Failed to get beacon"), 500, b"Failed to get beacon"),
            # A text type with a character set must not make the component
            # decode the bytes: the body comes back byte for byte.
            ("every byte value under a text type",
             Reply(body=ALL_BYTES * 4, headers=[("Content-Type", "text/plain; charset=utf-8")]), 200, ALL_BYTES * 4),
            ("a body of exactly 1 MiB is kept", Reply(body=b"b" * MIB), 200, b"b" * MIB),
            ("a body over 1 MiB is not kept", Reply(body=b"b" * (MIB + 1)), 200, b""),
            ("closed without a reply", Reply.close(), 0, b""),
        ]
        for name, reply, status, body in cases:
            with self.subTest(name):
                server = self.serve(reply)
                (finished, got_status, headers, got_body), _ = self.ask(f"{server.url}/x",
                                                                       subdir=name.replace(" ", "_"))
                self.assertTrue(finished)
                self.assertEqual(got_status, status)
                self.assertEqual(got_body, body, f"{len(got_body)} bytes")
                if status:
                    self.assertIn(f"Content-Length: {len(reply.body)}".encode(), headers)

    def test_the_request_as_the_server_receives_it(self):
        for header in (None, ("If-Modified-Since", "0")):
            with self.subTest(header=header):
                server = self.serve(Reply(body=b"ok"))
                self.ask(f"{server.url}/e498/public/12", header=header, subdir=str(bool(header)))
                request = server.wait_request()
                self.assertEqual(request.line, b"GET /e498/public/12 HTTP/1.1")
                self.assertEqual(request.header("If-Modified-Since"), header[1] if header else None)

    def test_a_redirect_is_followed(self):
        server = self.serve(Reply(status=302), Reply(body=b"there"))
        server._replies[0].headers = [("Location", f"{server.url}/there")]
        (finished, status, _, body), _ = self.ask(f"{server.url}/here")
        self.assertEqual((finished, status, body), (True, 200, b"there"))
        self.assertEqual([r.target for r in server.requests], [b"/here", b"/there"])

    def test_nothing_listening_is_an_answer_without_status(self):
        (finished, status, _, body), _ = self.ask(f"http://127.0.0.1:{closed_port()}/x")
        self.assertEqual((finished, status, body), (True, 0, b""))

    def test_a_silent_server_is_abandoned_when_the_wait_ends(self):
        # The worker stays blocked on the held connection; the wait ends at
        # its bound, and the program with it.
        server = self.serve(Reply.hang())
        (finished, status, headers, body), took = self.ask(f"{server.url}/x", wait_ms=1500)
        self.assertEqual((finished, status, headers, body), (False, 0, b"", b""))
        self.assertLess(took, 20, f"the program ran {took:.1f} s with a 1.5 s wait")
        self.assertEqual(len(server.requests), 1)


if __name__ == "__main__":
    unittest.main()
