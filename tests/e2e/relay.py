"""A loopback relay of the test chain, for the strong seal's tests.

Starts tests/peers/relay.mjs (Node.js) as a subprocess, reads the port it
prints and steers it through its control request while it runs:

    from relay import Relay, TEST_CHAIN_PATH, first_round_at_or_after

    opens = 1893456000                       # the letter's opening moment
    round_ = first_round_at_or_after(opens)
    with Relay(latest=round_ - 1) as relay:  # one period before the round
        ... seal with --chain-info TEST_CHAIN_PATH --relay relay.url ...
        ... the viewer says it is too early ...
        relay.set_latest(round_)             # the round is out
        ... the viewer opens ...
        self.assertEqual(relay.requests()[-1]["path"], f"/{CHAIN_HASH}/public/{round_}")

Rounds out: Relay(latest=N) fixes them (rounds 1..N), Relay(clock=True)
takes them from the real clock; set_latest() and use_clock() change that
while it runs. Faults (Relay(mode=...) or set_mode()): "wrong-key" (beacons
that do not verify), "wrong-round" (a genuine beacon of the round before),
"error-500", "hang" (never answers), "close" (closes without a byte),
"not-json"; delay=seconds (or set_delay()) slows every answer. A round not
yet out is answered 404, or 425 with future_status=425, as drand's newer
relays do. Relay(recorded=QUICKNET_RECORDED) serves quicknet's recorded
beacon for round 12040883 instead of the test chain.

Bounded in time: the relay ends by itself after `lifetime` seconds, and as
soon as this process's end of its input pipe closes, so it never outlives
the test run. stop() (and leaving the with block) closes that pipe, waits
for it, and ends it by its process id if it is still there.

The test chain: TEST_CHAIN is its /info JSON (TEST_CHAIN_PATH for
--chain-info), CHAIN_HASH its hash; round_time(), latest_round_at() and
first_round_at_or_after() are its round arithmetic (the round a letter that
opens at t is sealed to is the first whose time is at or after t).
"""

import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
from pathlib import Path

PEERS = Path(__file__).resolve().parent.parent / "peers"
RELAY_SCRIPT = PEERS / "relay.mjs"
TEST_CHAIN_PATH = PEERS / "test-chain.json"
TEST_CHAIN = json.loads(TEST_CHAIN_PATH.read_text(encoding="utf-8"))
CHAIN_HASH = TEST_CHAIN["hash"]
QUICKNET_RECORDED = PEERS / "vectors" / "quicknet-12040883.json"

MODES = ("ok", "wrong-key", "wrong-round", "error-500", "hang", "close", "not-json")

# Loopback requests never go through a proxy, whatever the environment says.
_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def round_time(round_, info=TEST_CHAIN):
    """The moment (seconds since 1970) a round is published."""
    return info["genesis_time"] + (round_ - 1) * info["period"]


def latest_round_at(t, info=TEST_CHAIN):
    """The last round out at moment t (0 before genesis)."""
    if t < info["genesis_time"]:
        return 0
    return (t - info["genesis_time"]) // info["period"] + 1


def first_round_at_or_after(t, info=TEST_CHAIN):
    """The first round whose time is at or after t: never a second early."""
    return max(1, -(-(t - info["genesis_time"]) // info["period"]) + 1)


class RelayError(Exception):
    """The relay could not start, or refused a control request."""


class Relay:
    def __init__(self, latest=None, clock=False, mode="ok", delay=0.0, future_status=404,
                 hold_next=False, shape="relay", recorded=None, lifetime=120.0, port=0):
        """latest=N: rounds 1..N are out; clock=True: by the real clock (the
        default when latest is None). The relay ends after `lifetime` s."""
        if latest is not None and clock:
            raise ValueError("latest and clock exclude each other")
        self.args = ["--port", str(port), "--mode", mode, "--delay", str(delay),
                     "--future-status", str(future_status), "--shape", shape, "--lifetime", str(lifetime)]
        if latest is not None:
            self.args += ["--latest", str(latest)]
        if hold_next:
            self.args.append("--hold-next")
        if recorded is not None:
            self.args += ["--recorded", str(recorded)]
        self.lifetime = lifetime
        self.process = None
        self.port = None
        self.url = None
        self.chain_hash = None
        self._stderr = None

    # -- life --

    def start(self, timeout=20.0):
        node = shutil.which("node")
        if node is None:
            raise RelayError("Node.js is not installed: run bash scripts/setup.sh")
        if not (PEERS / "node_modules").is_dir():
            raise RelayError(f"{PEERS}/node_modules is missing: run bash scripts/setup.sh")
        self._stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen([node, str(RELAY_SCRIPT), *self.args], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self._stderr)
        line = b""
        deadline = time.monotonic() + timeout
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                break
            ready, _, _ = select.select([self.process.stdout], [], [], min(left, 0.2))
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 64)
                if not chunk:
                    break
                line += chunk
        if not line.strip().isdigit():
            self.stop()
            raise RelayError(f"the relay gave no port ({line!r}): {self.log()}")
        self.port = int(line)
        self.url = f"http://127.0.0.1:{self.port}"
        self.chain_hash = self.state()["chain_hash"]
        return self

    def stop(self):
        """Ends the relay: closes its input, then ends it by its process id
        if it is still running. Safe to call twice."""
        p = self.process
        if p is None:
            return
        if p.poll() is None:
            try:
                p.stdin.close()
                p.wait(5)
            except (OSError, subprocess.TimeoutExpired):
                pass
        for sig in (signal.SIGTERM, signal.SIGKILL):
            if p.poll() is not None:
                break
            os.kill(p.pid, sig)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                pass
        p.stdout.close()

    def log(self):
        """What the relay wrote on standard error."""
        if self._stderr is None:
            return ""
        self._stderr.seek(0)
        return self._stderr.read().decode("utf-8", "replace")

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # -- control --

    def _control(self, **query):
        params = {key.replace("_", "-"): str(value) for key, value in query.items()}
        request = urllib.request.Request(f"{self.url}/_control?{urllib.parse.urlencode(params)}",
                                         method="POST" if params else "GET")
        try:
            with _opener.open(request, timeout=10) as answer:
                return json.loads(answer.read())
        except urllib.error.HTTPError as e:
            raise RelayError(json.loads(e.read()).get("error", str(e))) from None

    def state(self):
        """latest, clock, mode, delay, future_status, hold_next, chain_hash and
        requests, as the relay has them now."""
        return self._control()

    def requests(self):
        """Every drand request so far, oldest first: dicts with method, path,
        answer (the status, or "hang", "close", "not-json") and at (seconds
        since 1970)."""
        return self.state()["requests"]

    def set_latest(self, round_):
        """Rounds 1..round_ are out from now on (the clock no longer counts)."""
        return self._control(latest=round_)

    def use_clock(self, hold_next=None):
        """Rounds are out by the real clock from now on."""
        query = {"clock": 1}
        if hold_next is not None:
            query["hold_next"] = int(bool(hold_next))
        return self._control(**query)

    def set_mode(self, mode):
        return self._control(mode=mode)

    def set_delay(self, seconds):
        return self._control(delay=seconds)

    def set_future_status(self, status):
        return self._control(future_status=status)

    # -- asking it, as a client would --

    def get(self, path, timeout=10):
        """GET path from the relay: (status, headers, body bytes). Raises
        OSError (a timeout, a closed connection) when it gives no answer."""
        try:
            with _opener.open(f"{self.url}{path}", timeout=timeout) as answer:
                return answer.status, dict(answer.headers), answer.read()
        except urllib.error.HTTPError as e:
            return e.code, dict(e.headers), e.read()

    def beacon(self, round_, timeout=10):
        """The beacon the relay serves for a round (a dict), or None when it
        answers anything but 200."""
        status, _, body = self.get(f"/{self.chain_hash}/public/{round_}", timeout)
        return json.loads(body) if status == 200 else None
