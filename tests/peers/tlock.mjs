// Drives tlock-js, drand's own JavaScript timelock implementation, as the
// other implementation the strong seal must interoperate with.
//
//   node tests/peers/tlock.mjs encrypt (--round N | --at TIME) [--relay URL]
//        [--chain-info FILE] [--armor] [-i IN] [-o OUT] [--timeout S]
//   node tests/peers/tlock.mjs decrypt --relay URL [--chain-info FILE]
//        [-i IN] [-o OUT] [--timeout S]
//
// --chain-info FILE is the chain's drand /info JSON, or a file holding it
// under "info" (vectors/quicknet-12040883.json); the default is the test
// chain, tests/peers/test-chain.json. Its hash and public key are pinned:
// tlock-js refuses a relay whose /info differs.
// --relay URL is a relay's base address (http://127.0.0.1:PORT); tlock-js
// asks it through its own client (HttpChainClient) at URL/{chain hash}.
// Without --relay, encrypt takes the chain info from the file alone.
// encrypt: IN (default standard input) is the plaintext; OUT (default
// standard output) the binary age file, or with --armor tlock-js's armored
// text byte for byte (the binary form is that armor decoded). --round N
// seals to round N; --at TIME (seconds since 1970, or an ISO 8601 moment)
// to the round tlock-js's client library gives for that moment (roundAt:
// the last round at or before it, up to one period before the moment).
// Either way the round is written to standard error as "round N".
// decrypt: IN is a binary or armored tlock age file; OUT gets the plaintext.
// tlock-js fetches the beacon and checks its signature itself, and refuses
// a round whose time has not come by this computer's clock.
// --timeout S bounds the whole run (default 20 s).
//
// Exit codes (messages on standard error, "tlock: ..."):
//   0  done
//   1  too early: the relay has not published the round (404 or 425), or
//      tlock-js refused it by the clock
//   2  bad arguments
//   3  damaged: not a tlock age file, bad armor, header MAC or payload (in
//      encrypt: tlock-js refused the chain info)
//   4  input unreadable or output unwritable
//   5  the beacon was refused: its signature does not verify for the round
//   6  the relay does not serve the pinned chain, or its chain info differs
//   7  no usable answer: connection refused or closed, an error status,
//      not JSON, or nothing within the timeout

import { readFileSync } from "node:fs";
import tlock from "tlock-js";
import { INFO_PATH } from "./make-test-chain.mjs";
import { EXIT_USAGE, EXIT_UNREADABLE, die, parseCommand, readInput, writeOutputAndExit } from "./cli.mjs";

const NAME = "tlock";
const { timelockEncrypt, timelockDecrypt, HttpChainClient, HttpCachingChain, roundAt, Buffer: TBuffer } = tlock;

const EXIT = { tooEarly: 1, damaged: 3, badBeacon: 5, wrongChain: 6, noAnswer: 7 };
const ARMOR_BEGIN = "-----BEGIN AGE ENCRYPTED FILE-----";
const ARMOR_END = "-----END AGE ENCRYPTED FILE-----";

const USAGE = `usage: tlock.mjs encrypt (--round N | --at TIME) [--relay URL] [--chain-info FILE] [--armor] [-i IN] [-o OUT]
       tlock.mjs decrypt --relay URL [--chain-info FILE] [-i IN] [-o OUT] [--timeout S]`;

const common = {
  relay: { type: "string" },
  "chain-info": { type: "string" },
  input: { type: "string", short: "i" },
  output: { type: "string", short: "o" },
  timeout: { type: "string", default: "20" },
};

// tlock-js prints each beacon it receives with console.log; standard output
// carries only the result.
console.log = (...args) => console.error(...args);

function loadInfo(path) {
  try {
    const data = JSON.parse(readFileSync(path, "utf8"));
    const info = data.info ?? data;
    if (typeof info.hash !== "string" || typeof info.public_key !== "string") throw new Error("no hash or public_key");
    return info;
  } catch (e) {
    die(NAME, EXIT_UNREADABLE, `cannot read the chain info ${path}: ${e.message}`);
  }
}

// tlock-js's own client for the relay, or a stand-in that only knows the
// chain info (all that encryption asks of a client).
function client(info, relay) {
  if (relay === undefined) {
    return { options: {}, chain: () => ({ baseUrl: "", info: async () => info }), get: async () => { throw new Error("offline"); } };
  }
  const options = {
    disableBeaconVerification: false,
    noCache: false,
    chainVerificationParams: { chainHash: info.hash, publicKey: info.public_key },
  };
  const chain = new HttpCachingChain(`${relay.replace(/\/+$/, "")}/${info.hash}`, options);
  return new HttpChainClient(chain, options, { userAgent: "vesperin-tests tlock-js" });
}

function parseTime(text) {
  if (/^\d+$/.test(text)) return Number(text) * 1000;
  const ms = Date.parse(text);
  if (Number.isNaN(ms)) die(NAME, EXIT_USAGE, `--at: not a moment: "${text}"`);
  return ms;
}

// The binary age file inside tlock-js's armor.
function unarmor(text) {
  const body = text.trim();
  if (!body.startsWith(ARMOR_BEGIN) || !body.endsWith(ARMOR_END)) throw new Error("tlock-js wrote no armor");
  return Buffer.from(body.slice(ARMOR_BEGIN.length, body.length - ARMOR_END.length).replace(/\s+/g, ""), "base64");
}

// The exit code and words for an error tlock-js (or its client) threw.
function classify(e) {
  const m = String(e?.message ?? e);
  if (/too early to decrypt/.test(m)) return [EXIT.tooEarly, `too early: ${m}`];
  if (/Error response fetching \S*\/public\/\d+ - got (404|425)$/.test(m)) return [EXIT.tooEarly, `round not published yet: ${m}`];
  if (/Error response fetching \S*\/info - got 404$/.test(m)) return [EXIT.wrongChain, `the relay does not serve this chain: ${m}`];
  if (/Error response fetching/.test(m)) return [EXIT.noAnswer, `the relay answered with an error: ${m}`];
  if (/did not match the verification params/.test(m)) return [EXIT.wrongChain, `wrong chain: ${m}`];
  if (/beacon retrieved was not valid/.test(m)) return [EXIT.badBeacon, `beacon refused: ${m}`];
  if (m === "fetch failed") return [EXIT.noAnswer, `no answer: ${e.cause?.message ?? m}`];
  if (e instanceof SyntaxError) return [EXIT.noAnswer, `the relay's answer is not JSON: ${m}`];
  return [EXIT.damaged, `damaged or not a tlock file: ${m}`];
}

function bound(seconds) {
  const s = Number(seconds);
  if (!(s > 0)) die(NAME, EXIT_USAGE, `--timeout must be a positive number of seconds, not "${seconds}"`);
  setTimeout(() => die(NAME, EXIT.noAnswer, `no answer within ${s} s`), s * 1000).unref();
}

async function encrypt(argv) {
  const a = parseCommand(NAME, USAGE, { ...common, round: { type: "string" }, at: { type: "string" }, armor: { type: "boolean", default: false } }, argv);
  if ((a.round === undefined) === (a.at === undefined)) die(NAME, EXIT_USAGE, `encrypt needs one of --round and --at\n${USAGE}`);
  bound(a.timeout);
  const info = loadInfo(a["chain-info"] ?? INFO_PATH);
  let round;
  if (a.round !== undefined) {
    if (!/^\d+$/.test(a.round) || !Number.isSafeInteger(Number(a.round)) || Number(a.round) < 1) die(NAME, EXIT_USAGE, `--round: not a round: "${a.round}"`);
    round = Number(a.round);
  } else {
    round = roundAt(parseTime(a.at), info);
  }
  const plaintext = readInput(NAME, a.input);
  let armored;
  try {
    armored = await timelockEncrypt(round, TBuffer.from(plaintext), client(info, a.relay));
  } catch (e) {
    die(NAME, ...classify(e));
  }
  process.stderr.write(`round ${round}\n`);
  writeOutputAndExit(NAME, a.output, a.armor ? Buffer.from(armored, "latin1") : unarmor(armored));
}

async function decrypt(argv) {
  const a = parseCommand(NAME, USAGE, common, argv);
  if (a.relay === undefined) die(NAME, EXIT_USAGE, `decrypt needs --relay\n${USAGE}`);
  bound(a.timeout);
  const info = loadInfo(a["chain-info"] ?? INFO_PATH);
  const file = readInput(NAME, a.input);
  let plaintext;
  try {
    // tlock-js reads files as binary strings, one character a byte.
    plaintext = await timelockDecrypt(file.toString("latin1"), client(info, a.relay));
  } catch (e) {
    die(NAME, ...classify(e));
  }
  writeOutputAndExit(NAME, a.output, Buffer.from(plaintext));
}

const [command, ...rest] = process.argv.slice(2);
if (command === "encrypt") await encrypt(rest);
else if (command === "decrypt") await decrypt(rest);
else die(NAME, EXIT_USAGE, USAGE);
