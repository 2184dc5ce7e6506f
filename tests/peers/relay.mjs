// A loopback relay of a drand chain, speaking drand's HTTP API, for tests.
//
//   node tests/peers/relay.mjs [--port N] [--latest N | --clock] [--mode M]
//        [--delay S] [--future-status 404|425] [--hold-next]
//        [--shape relay|node] [--recorded FILE] [--lifetime S]
//
// It serves the test chain (test-chain.json), signing each round on demand
// with the chain's test key, or with --recorded FILE a chain it cannot sign
// for: FILE holds {"info": {/info JSON}, "beacons": [{round, randomness,
// signature}, ...]} (vectors/quicknet-12040883.json is quicknet's beacon for
// the Go implementation's test file).
//
// It listens on 127.0.0.1 only, on --port or a free port, and prints the
// port alone as the first line of its standard output; everything else goes
// to standard error. It ends by itself after --lifetime seconds (default
// 300), and as soon as its standard input ends when that is a pipe (so it
// ends with the test that started it).
//
// Routes, as drand's relays answer them (Content-Type application/json,
// Access-Control-Allow-Origin: * on every answer):
//   GET /{chainhash}/public/{round}   {"round":N,"randomness":"…","signature":"…"}
//   GET /{chainhash}/public/latest    the latest round out; round 0 means latest too
//   GET /{chainhash}/info, GET /info  the chain's /info JSON
//   GET /public/{round}, /public/latest   the same without the chain hash
//   GET /chains                       ["{chainhash}"]
// A round after the latest one out gets --future-status: 404 with an empty
// body (drand's daemon) or 425 "Requested future beacon" (drand's newer
// http-relay, which serves the public endpoints); a chain hash the relay
// does not serve gets 404.
//
// Which rounds are out: --latest N (rounds 1..N), or --clock (every round
// whose time has come by the real clock; the default). With --hold-next and
// the clock, a request for the round just ahead waits until its time and
// is then answered, as drand's relays hold it.
//
// Fault modes (--mode), applied to every drand route:
//   ok          answers as a relay should (the default)
//   wrong-key   beacons signed with another key: they do not verify
//   wrong-round a genuine beacon of another round (the one before) in place of
//               the one asked for
//   error-500   500 "Failed to get beacon"
//   hang        accepts the connection, reads the request, never answers
//   close       closes the connection without a byte
//   not-json    200 with Content-Type application/json and an HTML body
//   flood       200 with Content-Type application/json and no end in sight: a
//               body streamed in 64 KiB chunks (no Content-Length), up to
//               256 MiB, as fast as the client reads it and until it goes
//               away; the request's log entry says how many bytes were
//               "sent" once the answer ended
// --delay S makes every answer (or close) wait S seconds first.
// --shape node writes a beacon's keys as drand's daemon does (round,
// signature, randomness) instead of the relay's (round, randomness, signature).
//
// Control, never affected by the fault mode:
//   GET  /_control    the state as JSON: latest, clock, mode, delay, chain hash,
//                     and every drand request so far with its answer
//   POST /_control?latest=N | clock=1 | mode=M | delay=S | future-status=N |
//        hold-next=0|1 | quit=1   changes it while it runs; answers the new state
//
// Exit codes: 0 it ended (lifetime, input closed, quit), 2 bad arguments or
// the port could not be had.

import { createServer } from "node:http";
import { readFileSync, fstatSync } from "node:fs";
import { parseArgs } from "node:util";
import { beacon, chainHash, latestRoundAt, roundTime, signRound } from "./chain.mjs";
import { INFO_PATH, SECRET_KEY, WRONG_SECRET_KEY } from "./make-test-chain.mjs";

const MODES = ["ok", "wrong-key", "wrong-round", "error-500", "hang", "close", "not-json", "flood"];
const FLOOD_BYTES = 256 * 1024 * 1024;
const FLOOD_CHUNK = Buffer.alloc(64 * 1024, "9");
const FUTURE_STATUSES = [404, 425];
const MAX_LOG = 2000;

function fail(message) {
  process.stderr.write(`relay: ${message}\n`);
  process.exit(2);
}

function parseNumber(text, what, { min = 0, integer = false } = {}) {
  const value = Number(text);
  if (text === "" || !Number.isFinite(value) || value < min || (integer && !Number.isSafeInteger(value))) {
    throw new Error(`${what} must be ${integer ? "a whole number" : "a number"} of at least ${min}, not "${text}"`);
  }
  return value;
}

function parseMode(text) {
  if (!MODES.includes(text)) throw new Error(`mode must be one of ${MODES.join(", ")}, not "${text}"`);
  return text;
}

function parseFutureStatus(text) {
  const status = Number(text);
  if (!FUTURE_STATUSES.includes(status)) throw new Error(`future-status must be 404 or 425, not "${text}"`);
  return status;
}

// The chain served: the test chain, signed on demand, or a recorded one.
function loadChain(recordedPath) {
  if (!recordedPath) {
    const info = JSON.parse(readFileSync(INFO_PATH, "utf8"));
    return { info, recorded: null, signer: SECRET_KEY };
  }
  const data = JSON.parse(readFileSync(recordedPath, "utf8"));
  if (!data.info || !Array.isArray(data.beacons)) throw new Error(`${recordedPath}: expected {"info": …, "beacons": […]}`);
  const recorded = new Map(data.beacons.map((b) => [b.round, b]));
  return { info: data.info, recorded, signer: null };
}

const options = {
  port: { type: "string", default: "0" },
  latest: { type: "string" },
  clock: { type: "boolean", default: false },
  mode: { type: "string", default: "ok" },
  delay: { type: "string", default: "0" },
  "future-status": { type: "string", default: "404" },
  "hold-next": { type: "boolean", default: false },
  shape: { type: "string", default: "relay" },
  recorded: { type: "string" },
  lifetime: { type: "string", default: "300" },
};

let args;
const state = {};
let chain;
try {
  ({ values: args } = parseArgs({ options, strict: true, allowPositionals: false }));
  if (args.latest !== undefined && args.clock) throw new Error("--latest and --clock exclude each other");
  if (!["relay", "node"].includes(args.shape)) throw new Error(`shape must be relay or node, not "${args.shape}"`);
  chain = loadChain(args.recorded);
  state.clock = args.latest === undefined;
  state.latest = args.latest === undefined ? 0 : parseNumber(args.latest, "latest", { integer: true });
  state.mode = parseMode(args.mode);
  state.delay = parseNumber(args.delay, "delay");
  state.futureStatus = parseFutureStatus(args["future-status"]);
  state.holdNext = args["hold-next"];
  state.port = parseNumber(args.port, "port", { integer: true });
  state.lifetime = parseNumber(args.lifetime, "lifetime");
  if (state.lifetime > 86400) throw new Error("lifetime must be at most 86400 s");
  if (state.port > 65535) throw new Error("port must be at most 65535");
  if (chain.recorded && args.latest === undefined && !args.clock) {
    // A recorded chain has what it has: by default its newest beacon is its latest.
    state.clock = false;
    state.latest = Math.max(0, ...chain.recorded.keys());
  }
} catch (e) {
  fail(e.message);
}

const info = chain.info;
const hash = info.hash;
if (!chain.recorded && chainHash(info) !== hash) fail("test-chain.json's hash is not its chain hash: run node tests/peers/make-test-chain.mjs");
const infoBody = JSON.stringify(info);
const requests = [];
const signatures = new Map();  // "key:round" -> signature hex

function nowSeconds() {
  return Date.now() / 1000;
}

function latestRound() {
  return state.clock ? latestRoundAt(info, Math.floor(nowSeconds())) : state.latest;
}

function signature(key, round) {
  const id = `${key}:${round}`;
  if (!signatures.has(id)) signatures.set(id, signRound(key, round));
  return signatures.get(id);
}

// The beacon of a round as this relay's mode has it, or null when it has none.
function beaconOf(round) {
  if (state.mode === "wrong-round") round = round > 1 ? round - 1 : round + 1;
  let b;
  if (state.mode === "wrong-key") {
    b = beacon(round, signature(WRONG_SECRET_KEY, round));
  } else if (chain.recorded) {
    const r = chain.recorded.get(round);
    if (!r) return null;
    b = { round: r.round, randomness: r.randomness, signature: r.signature };
  } else {
    b = beacon(round, signature(chain.signer, round));
  }
  if (args.shape === "node") return { round: b.round, signature: b.signature, randomness: b.randomness };
  return b;
}

function stateJson() {
  return {
    port: state.port,
    chain_hash: hash,
    latest: latestRound(),
    clock: state.clock,
    mode: state.mode,
    delay: state.delay,
    future_status: state.futureStatus,
    hold_next: state.holdNext,
    requests,
  };
}

function send(res, status, body = "", headers = {}) {
  res.writeHead(status, {
    "Server": "vesperin-test-relay",
    "Content-Type": "application/json",
    "Access-Control-Allow-Origin": "*",
    ...headers,
    "Content-Length": Buffer.byteLength(body),
  });
  res.end(body);
}

// The path as asked, also when a client sends it in absolute form (as
// through a proxy).
function log(req, outcome) {
  const url = new URL(req.url, "http://127.0.0.1");
  const entry = { method: req.method, path: url.pathname + url.search, answer: outcome, at: Date.now() / 1000 };
  requests.push(entry);
  if (requests.length > MAX_LOG) requests.splice(0, requests.length - MAX_LOG);
  return entry;
}

// An answer without end (mode flood): chunks as fast as the client takes
// them, until FLOOD_BYTES or until it goes away; `entry.sent` then says how
// much went out.
function flood(req, res) {
  const entry = log(req, "flood");
  res.writeHead(200, { "Server": "vesperin-test-relay", "Content-Type": "application/json", "Access-Control-Allow-Origin": "*" });
  let sent = 0;
  let over = false;
  const end = () => {
    if (over) return;
    over = true;
    entry.sent = sent;
  };
  res.on("close", end);
  const more = () => {
    while (!over && sent < FLOOD_BYTES) {
      sent += FLOOD_CHUNK.length;
      if (!res.write(FLOOD_CHUNK)) return res.once("drain", more);
    }
    if (!over) res.end(end);
  };
  res.write("{\"round\":");
  more();
}

function sleep(seconds) {
  return new Promise((resolve) => setTimeout(resolve, seconds * 1000));
}

function control(req, res, url) {
  if (req.method === "GET") return send(res, 200, JSON.stringify(stateJson()));
  if (req.method !== "POST") return send(res, 405, "", { Allow: "GET, POST" });
  const q = url.searchParams;
  try {
    // Check everything before changing anything.
    const next = {};
    if (q.has("latest")) next.latest = parseNumber(q.get("latest"), "latest", { integer: true });
    if (q.has("clock")) next.clock = q.get("clock") !== "0";
    if (q.has("mode")) next.mode = parseMode(q.get("mode"));
    if (q.has("delay")) next.delay = parseNumber(q.get("delay"), "delay");
    if (q.has("future-status")) next.futureStatus = parseFutureStatus(q.get("future-status"));
    if (q.has("hold-next")) next.holdNext = q.get("hold-next") !== "0";
    if (next.latest !== undefined && next.clock) throw new Error("latest and clock exclude each other");
    if (next.latest !== undefined) next.clock = false;
    Object.assign(state, next);
  } catch (e) {
    return send(res, 400, JSON.stringify({ error: e.message }));
  }
  if (q.get("quit") === "1") {
    send(res, 200, JSON.stringify(stateJson()));
    res.on("finish", () => quit("quit requested"));
    return;
  }
  send(res, 200, JSON.stringify(stateJson()));
}

// The answer to a drand route under the current state: [status, body, headers].
async function drandAnswer(path) {
  const parts = path.split("/").filter((p) => p !== "");
  const prefixed = parts.length > 0 && /^[0-9a-fA-F]{64}$/.test(parts[0]);
  if (prefixed) {
    if (parts[0].toLowerCase() !== hash) return [404, "unknown chain hash\n", { "Content-Type": "text/plain; charset=utf-8" }];
    parts.shift();
  }
  const notFound = [404, "404 page not found\n", { "Content-Type": "text/plain; charset=utf-8" }];
  if (parts.length === 1 && parts[0] === "info") {
    return [200, infoBody, { "Cache-Control": "public, max-age=604800, immutable" }];
  }
  if (parts.length === 1 && parts[0] === "chains" && !prefixed) {
    return [200, JSON.stringify([hash])];
  }
  if (parts.length !== 2 || parts[0] !== "public") return notFound;

  let latest = latestRound();
  let round;
  if (parts[1] === "latest") {
    round = 0;
  } else if (/^\d+$/.test(parts[1])) {
    const big = BigInt(parts[1]);
    if (big > 0xffffffffffffffffn) return [400, `Failed to parse round parameter "${parts[1]}"\n`, { "Content-Type": "text/plain; charset=utf-8" }];
    round = big > BigInt(Number.MAX_SAFE_INTEGER) ? Number.MAX_SAFE_INTEGER : Number(big);
  } else {
    return notFound;
  }
  const forLatest = round === 0;
  if (forLatest) round = latest;

  if (round > latest && state.clock && state.holdNext && round === latest + 1) {
    // A timer may fire a little early: wait until the clock has reached the
    // round (one period at most; no longer once the clock is switched off).
    while (state.clock && latestRound() < round) await sleep(Math.max(0.005, roundTime(info, round) - nowSeconds()));
    latest = latestRound();
  }
  if (round < 1 || round > latest) {
    const wait = state.clock ? Math.max(0, Math.ceil(roundTime(info, round) - nowSeconds())) : 0;
    const cache = state.clock ? `public, must-revalidate, max-age=${wait}` : "must-revalidate, no-cache, max-age=0";
    if (state.futureStatus === 425) {
      return [425, "Requested future beacon\n", { "Content-Type": "text/plain; charset=utf-8", "Cache-Control": cache }];
    }
    return [404, "", { "Cache-Control": cache }];
  }
  const b = beaconOf(round);
  if (!b) return [404, "", { "Cache-Control": "must-revalidate, no-cache, max-age=0" }];
  const cache = forLatest
    ? `public, must-revalidate, max-age=${Math.max(0, Math.ceil(roundTime(info, latest + 1) - nowSeconds()))}`
    : "public, max-age=604800, immutable";
  return [200, JSON.stringify(b), { "Cache-Control": cache }];
}

async function handle(req, res) {
  const url = new URL(req.url, "http://127.0.0.1");
  if (url.pathname === "/_control") return control(req, res, url);

  const mode = state.mode;
  if (mode === "hang") {
    log(req, "hang");
    return;  // the socket stays open until the client or the relay ends
  }
  if (state.delay > 0) await sleep(state.delay);
  if (mode === "close") {
    log(req, "close");
    req.socket.destroy();
    return;
  }
  if (req.method !== "GET" && req.method !== "HEAD") {
    log(req, 405);
    return send(res, 405, "", { Allow: "GET, HEAD" });
  }
  if (mode === "error-500") {
    log(req, 500);
    return send(res, 500, "Failed to get beacon\n", { "Content-Type": "text/plain; charset=utf-8", "Cache-Control": "no-cache" });
  }
  if (mode === "flood") return flood(req, res);
  if (mode === "not-json") {
    log(req, "not-json");
    return send(res, 200, "<!DOCTYPE html><html><title>Gateway</title><body>Sign in to continue</body></html>\n");
  }
  const [status, body, headers] = await drandAnswer(url.pathname);
  log(req, status);
  send(res, status, body, headers);
}

const server = createServer((req, res) => {
  handle(req, res).catch((e) => {
    process.stderr.write(`relay: ${e.stack}\n`);
    if (!res.headersSent) send(res, 500, "internal error\n");
  });
});

function quit(why) {
  process.stderr.write(`relay: ${why}, ending\n`);
  server.closeAllConnections();
  process.exit(0);
}

server.on("error", (e) => fail(`cannot listen on 127.0.0.1:${state.port}: ${e.message}`));
server.listen(state.port, "127.0.0.1", () => {
  state.port = server.address().port;
  process.stdout.write(`${state.port}\n`);
  const rounds = state.clock ? "by the clock" : `up to ${state.latest}`;
  process.stderr.write(`relay: http://127.0.0.1:${state.port}/${hash} rounds ${rounds}, mode ${state.mode}, ` +
                      `ends in ${state.lifetime} s\n`);
});

setTimeout(() => quit(`lifetime of ${state.lifetime} s over`), state.lifetime * 1000);

// Ends with the parent: its end of our input pipe closes when it exits.
const input = fstatSync(0);
if (input.isFIFO() || input.isSocket()) {
  process.stdin.on("data", () => {});
  process.stdin.on("end", () => quit("input closed"));
  process.stdin.on("error", () => quit("input closed"));
}
