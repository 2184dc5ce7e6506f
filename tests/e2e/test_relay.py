"""The relay helper the strong seal's tests use (relay.py): it starts the
loopback relay, steers it, plays its faults, and never outlives the test
that started it. No Wine here."""

import hashlib
import json
import os
import socket
import subprocess
import sys
import time
import unittest
from pathlib import Path

from relay import (CHAIN_HASH, QUICKNET_RECORDED, TEST_CHAIN, Relay, RelayError, first_round_at_or_after,
                   latest_round_at, round_time)

HERE = Path(__file__).resolve().parent


def gone(pid):
    """True once the process has ended (a zombie left to its new parent counts)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def wait_gone(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if gone(pid):
            return True
        time.sleep(0.1)
    return gone(pid)


class RoundArithmeticTests(unittest.TestCase):
    def test_a_moments_round_is_never_early(self):
        g, p = TEST_CHAIN["genesis_time"], TEST_CHAIN["period"]
        rows = [
            # moment, first round at or after it, last round out at it
            (g - 100, 1, 0),
            (g - 1, 1, 0),
            (g, 1, 1),
            (g + 1, 2, 1),
            (g + p - 1, 2, 1),
            (g + p, 2, 2),
            (g + p + 1, 3, 2),
            (round_time(10**7), 10**7, 10**7),
            (round_time(10**7) + 1, 10**7 + 1, 10**7),
        ]
        for moment, first, latest in rows:
            with self.subTest(moment=moment):
                self.assertEqual(first_round_at_or_after(moment), first)
                self.assertEqual(latest_round_at(moment), latest)
                self.assertGreaterEqual(round_time(first), moment)


class RelayTests(unittest.TestCase):
    def test_rounds_are_refused_then_served_in_one_relay(self):
        with Relay(latest=99, lifetime=30) as relay:
            self.assertIsNone(relay.beacon(100))
            self.assertEqual(relay.set_latest(100)["latest"], 100)
            beacon = relay.beacon(100)
            self.assertEqual(beacon["round"], 100)
            self.assertEqual(beacon["randomness"], hashlib.sha256(bytes.fromhex(beacon["signature"])).hexdigest())
            self.assertEqual([(r["path"], r["answer"]) for r in relay.requests()],
                             [(f"/{CHAIN_HASH}/public/100", 404), (f"/{CHAIN_HASH}/public/100", 200)])
            status, headers, _ = relay.get("/info")
            self.assertEqual((status, headers["Access-Control-Allow-Origin"]), (200, "*"))

    def test_the_clock_and_back(self):
        with Relay(latest=5, lifetime=30) as relay:
            before = latest_round_at(int(time.time()))
            latest = relay.use_clock()["latest"]
            self.assertGreaterEqual(latest, before)
            self.assertLessEqual(latest, latest_round_at(int(time.time())))
            self.assertIsNone(relay.beacon(latest + 2))
            self.assertEqual(relay.set_latest(7)["clock"], False)
            self.assertIsNone(relay.beacon(8))

    def test_faults(self):
        with Relay(latest=50, lifetime=60) as relay:
            good, before = relay.beacon(50), relay.beacon(49)
            relay.set_mode("wrong-key")
            wrong = relay.beacon(50)
            self.assertEqual(wrong["round"], 50)
            self.assertNotEqual(wrong["signature"], good["signature"])
            relay.set_mode("wrong-round")
            self.assertEqual(relay.beacon(50), before)
            relay.set_mode("error-500")
            self.assertEqual(relay.get(f"/{CHAIN_HASH}/public/50")[0], 500)
            relay.set_mode("not-json")
            status, _, body = relay.get(f"/{CHAIN_HASH}/public/50")
            self.assertEqual(status, 200)
            with self.assertRaises(ValueError):
                json.loads(body)
            relay.set_mode("close")
            with self.assertRaises(OSError):
                relay.get(f"/{CHAIN_HASH}/public/50")
            relay.set_mode("hang")
            with self.assertRaises(OSError):
                relay.get(f"/{CHAIN_HASH}/public/50", timeout=1)
            # Slow: a client that waits less than the delay gets nothing,
            # one that waits long enough gets the beacon.
            relay.set_mode("ok")
            relay.set_delay(2)
            with self.assertRaises(OSError):
                relay.get(f"/{CHAIN_HASH}/public/50", timeout=0.5)
            self.assertEqual(relay.beacon(50, timeout=15), good)
            self.assertEqual([r["answer"] for r in relay.requests()],
                             [200, 200, 200, 200, 500, "not-json", "close", "hang", 200, 200])

    def test_future_status_425(self):
        with Relay(latest=3, future_status=425, lifetime=30) as relay:
            status, _, body = relay.get(f"/{CHAIN_HASH}/public/4")
            self.assertEqual((status, body), (425, b"Requested future beacon\n"))
            relay.set_future_status(404)
            self.assertEqual(relay.get(f"/{CHAIN_HASH}/public/4")[0], 404)

    def test_recorded_quicknet(self):
        with Relay(recorded=QUICKNET_RECORDED, lifetime=30) as relay:
            recorded = json.loads(QUICKNET_RECORDED.read_text())
            self.assertEqual(relay.chain_hash, recorded["info"]["hash"])
            self.assertEqual(relay.beacon(12040883), recorded["beacons"][0])
            self.assertIsNone(relay.beacon(12040884))

    def test_bad_values_are_refused(self):
        with Relay(latest=10, lifetime=30) as relay:
            for call, value in [(relay.set_mode, "nonsense"), (relay.set_latest, -1), (relay.set_delay, "x"),
                                (relay.set_future_status, 500)]:
                with self.subTest(call=call.__name__, value=value), self.assertRaises(RelayError):
                    call(value)
            self.assertEqual((relay.state()["latest"], relay.state()["mode"]), (10, "ok"))
        with self.assertRaises(RelayError) as refused:
            Relay(mode="nonsense").start()
        self.assertIn("mode must be one of", str(refused.exception))

    def test_stop_ends_it_and_frees_the_port(self):
        relay = Relay(latest=1, lifetime=60).start()
        pid, port = relay.process.pid, relay.port
        relay.stop()
        relay.stop()
        self.assertTrue(gone(pid))
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", port), timeout=2).close()

    def test_it_ends_after_its_lifetime(self):
        relay = Relay(latest=1, lifetime=1).start()
        try:
            self.assertEqual(relay.process.wait(15), 0)
        finally:
            relay.stop()

    def test_it_ends_when_the_test_process_dies_without_cleaning_up(self):
        script = ("import sys, time; sys.path.insert(0, sys.argv[1]); from relay import Relay; "
                  "r = Relay(latest=1, lifetime=60).start(); print(r.process.pid, flush=True); time.sleep(60)")
        parent = subprocess.Popen([sys.executable, "-c", script, str(HERE)], stdout=subprocess.PIPE)
        try:
            relay_pid = int(parent.stdout.readline())
            self.assertFalse(gone(relay_pid))
            os.kill(parent.pid, 9)
            parent.wait(5)
            self.assertTrue(wait_gone(relay_pid, 10), "the relay outlived the process that started it")
        finally:
            if parent.poll() is None:
                os.kill(parent.pid, 9)
                parent.wait(5)
            parent.stdout.close()


if __name__ == "__main__":
    unittest.main()
