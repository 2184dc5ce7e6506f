// The page's modules that need no browser: asking relays by the core's rule
// (the page's own WebAssembly core, with a stand-in transport and clock),
// the transport itself (with a stand-in fetch), moments typed into the form
// and shown, and GBK passwords. The browser tests (page.test.mjs) drive the
// same code through the built page.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { Core } from "../../web/src/core.js";
import { encodeGbk } from "../../web/src/gbk.js";
import { formatGmt8, formatMoment, parseLocalInput, plainMoment, spanParts } from "../../web/src/moments.js";
import { askRelays, failureKind, fetchAnswer, parseRelayLines } from "../../web/src/relays.js";

const root = join(dirname(fileURLToPath(import.meta.url)), "../..");

// The page's core, from the page under test (what scripts/page_test.sh
// builds, or PAGE_HTML): the relays' rule, URLs and judgements are its.
const PAGE = process.env.PAGE_HTML || join(root, "build/page-test/vesperin.html");
async function loadCore() {
  const html = readFileSync(PAGE, "utf8");
  return Core.load(/id="core-wasm">([^<]*)</.exec(html)[1].trim());
}

// The Go implementation's quicknet file for round 12040883: the letter the
// one table's relays are asked about.
const GO_VECTOR = readFileSync(join(root, "tests/peers/vectors/quicknet-12040883-hello-world.age"));
const QUICKNET_HASH = "52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971";

// A transport that answers as each relay behaves, on a clock it moves by
// the time each answer took (all of the turn when nothing came in time).
function simulated(behaviours, answers) {
  const clock = { now: 0 };
  const asked = [];
  const transport = async (url, boundMs) => {
    const i = asked.length;
    asked.push({ url, boundMs });
    const behaviour = behaviours[i];
    const [name, ms] = behaviour.split("@");
    if (behaviour === "silent" || Number(ms) >= boundMs) {
      clock.now += boundMs;
      return { cause: "timeout" };
    }
    clock.now += Number(ms);
    const answer = answers[name];
    if (answer.status === 0) return { cause: "network" };
    return { status: answer.status, body: new TextEncoder().encode(answer.body) };
  };
  return { transport, asked, now: () => clock.now };
}

// The one table of relay behaviours (tests/strong/relay_rule.json), over the
// page's asking: the same turns and the same verdict as the core's rule and
// the command line.
test("askRelays follows the core's one rule, as the table says", async () => {
  const table = JSON.parse(readFileSync(join(root, "tests/strong/relay_rule.json"), "utf8"));
  const core = await loadCore();
  assert.equal(core.read(GO_VECTOR).round, String(table.round));
  for (const c of table.cases) {
    const relays = c.relays.map((_, i) => `http://r${i}`);
    const { transport, asked, now } = simulated(c.relays, table.answers);
    const result = await askRelays({ core, relays, which: "letter", transport, now });
    assert.deepEqual(asked.map((a) => a.boundMs), c.turns, c.name);
    assert.equal(result.verdict, c.verdict, c.name);
    assert.equal(Boolean(result.good), c.verdict === "beacon", c.name);
    asked.forEach((a, i) => assert.equal(a.url, `${relays[i]}/${QUICKNET_HASH}/public/${table.round}`, c.name));
    // Every relay is named; those the asking did not reach as not asked.
    assert.equal(result.causes.length, relays.length, c.name);
    assert.ok(result.causes.slice(asked.length).every((x) => x.cause === "not-asked"), c.name);
  }
});

test("askRelays names what each relay did, in the page's words", async () => {
  const table = JSON.parse(readFileSync(join(root, "tests/strong/relay_rule.json"), "utf8"));
  const core = await loadCore();
  core.read(GO_VECTOR);
  const behaviours = ["500@10", "closed@10", "forged@10", "silent", "425@10", "good@10", "404@10"];
  const { transport, now } = simulated(behaviours, table.answers);
  const result = await askRelays({ core, relays: behaviours.map((_, i) => `http://r${i}`), which: "letter", transport, now });
  assert.deepEqual(result.causes.map((c) => c.status === undefined ? c.cause : `${c.cause} ${c.status}`),
    ["status 500", "network", "bad-beacon 200", "timeout", "not-yet 425", "good 200", "not-asked"]);
  assert.deepEqual(result.good, { round: String(table.round), time: 1692803367 + (table.round - 1) * 3 });
});

test("the newest round: any round whose signature verifies; a 404 says the relay serves no such chain", async () => {
  const table = JSON.parse(readFileSync(join(root, "tests/strong/relay_rule.json"), "utf8"));
  const core = await loadCore();
  const { transport, asked, now } = simulated(["404@10", "other-round@10", "good@10"], table.answers);
  const result = await askRelays({ core, relays: ["http://a", "http://b", "http://c"], which: "time-latest", transport, now });
  assert.equal(result.verdict, "beacon");
  assert.equal(result.good.round, String(table.round));
  assert.deepEqual(result.causes.map((c) => c.cause), ["no-chain", "bad-beacon", "good"]);
  assert.equal(asked[0].url, `http://a/${QUICKNET_HASH}/public/latest`);
});

test("an https page does not ask an http relay, and it costs the next relay no time", async (t) => {
  const core = await loadCore();
  core.read(GO_VECTOR);
  globalThis.location = { protocol: "https:" };
  t.after(() => { delete globalThis.location; });
  const table = JSON.parse(readFileSync(join(root, "tests/strong/relay_rule.json"), "utf8"));
  const { transport, asked, now } = simulated(["good@10"], table.answers);
  const result = await askRelays({ core, relays: ["http://plain", "https://secure"], which: "letter", transport, now });
  assert.deepEqual(result.causes.map((c) => c.cause), ["insecure", "good"]);
  assert.deepEqual(asked.map((a) => a.boundMs), [15000]);
});

test("askRelays asks no further relay once the letter opened another way", async () => {
  const table = JSON.parse(readFileSync(join(root, "tests/strong/relay_rule.json"), "utf8"));
  const core = await loadCore();
  core.read(GO_VECTOR);
  const { transport, asked, now } = simulated(["425@10", "425@10", "good@10"], table.answers);
  let stop = false;
  const counting = async (url, boundMs) => {
    const answer = await transport(url, boundMs);
    stop = true;  // the recovery key opened the letter while the first relay answered
    return answer;
  };
  const result = await askRelays({ core, relays: ["http://a", "http://b", "http://c"], which: "letter", transport: counting, now, stopped: () => stop });
  assert.equal(asked.length, 1);
  assert.deepEqual(result.causes.map((c) => c.cause), ["not-yet", "not-asked", "not-asked"]);
});

test("the page carries no relay facts of its own: no relay host, no beacon path, no status rule", () => {
  const dir = join(root, "web/src");
  for (const name of readdirSync(dir).filter((n) => n.endsWith(".js"))) {
    const source = readFileSync(join(dir, name), "utf8");
    for (const fact of [/https?:\/\/[a-z0-9]/i, /drand\.sh|cloudflare/i, /\/public\//, /\b(404|425)\b/]) {
      assert.doesNotMatch(source, fact, `web/src/${name}`);
    }
  }
});

// ---- The transport: one fetch within its bound, read within the cap ----

const CAP = 1 << 20;  // the core's cap, page_answer_max_bytes (asked of the core below)

// A stand-in fetch: {status, body (a string, or `chunks` bytes long in
// chunks of `chunk` bytes), length (a Content-Length to announce)} after
// `delay` ms, "network" (a refusal) or "hang" (nothing until aborted).
// `seen` counts the chunks the reader pulled and whether it cancelled.
function fakeFetch(answer, delay = 5, seen = { pulled: 0, cancelled: false }) {
  return (url, { signal }) => new Promise((resolve, reject) => {
    signal.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
    if (answer === "hang") return;
    setTimeout(() => {
      if (answer === "network") return reject(new TypeError("Failed to fetch"));
      const pieces = answer.body !== undefined ? [new TextEncoder().encode(answer.body)]
        : Array.from({ length: answer.chunks }, () => new Uint8Array(answer.chunk).fill(0x39));
      const body = new ReadableStream({
        pull(controller) {
          if (seen.pulled === pieces.length) return controller.close();
          controller.enqueue(pieces[seen.pulled++]);
        },
        cancel() {
          seen.cancelled = true;
        },
      }, { highWaterMark: 0 });
      const headers = new Headers(answer.length !== undefined ? { "Content-Length": String(answer.length) } : {});
      resolve({ status: answer.status, headers, body });
    }, delay);
  });
}

const fetchCases = [
  { name: "an answer of any status, with its body", answer: { status: 425, body: "Requested future beacon" },
    expect: { status: 425, body: "Requested future beacon" } },
  { name: "a refused connection", answer: "network", expect: { cause: "network" } },
  { name: "nothing within the bound", answer: "hang", expect: { cause: "timeout" } },
  { name: "an answer after the bound", answer: { status: 200, body: "late" }, delay: 2000, expect: { cause: "timeout" } },
  // The cap: an answer of exactly the cap is read whole; one byte more is
  // none, and the reading stops at the chunk that crosses it.
  { name: "an answer of the cap, in chunks", answer: { status: 200, chunks: 16, chunk: CAP / 16 }, expect: { status: 200, length: CAP }, pulled: 16 },
  { name: "a byte past the cap", answer: { status: 200, chunks: 1, chunk: CAP + 1 }, expect: { cause: "too-large" }, pulled: 1, cancelled: true },
  { name: "an answer without end", answer: { status: 200, chunks: 4096, chunk: 64 * 1024 }, expect: { cause: "too-large" }, pulled: 17, cancelled: true },
  { name: "a length past the cap announced", answer: { status: 200, chunks: 4096, chunk: 64 * 1024, length: 4096 * 64 * 1024 },
    expect: { cause: "too-large" }, pulled: 0 },
];
for (const c of fetchCases) {
  test(`fetchAnswer: ${c.name}`, async () => {
    const seen = { pulled: 0, cancelled: false };
    const got = await fetchAnswer("http://r/x", c.delay ? 100 : 1000, CAP, fakeFetch(c.answer, c.delay, seen));
    if (got.body && c.expect.length !== undefined) got.length = got.body.length;
    if (got.body) got.body = c.expect.length !== undefined ? undefined : new TextDecoder().decode(got.body);
    if (got.body === undefined) delete got.body;
    assert.deepEqual(got, c.expect);
    if (c.pulled !== undefined) assert.equal(seen.pulled, c.pulled, "chunks read");
    if (c.cancelled !== undefined) assert.equal(seen.cancelled, c.cancelled, "the reading cancelled");
  });
}

test("the cap is the core's, and askRelays hands it to the transport; an answer past it is no answer", async () => {
  const core = await loadCore();
  assert.equal(core.answerMaxBytes(), CAP);
  core.read(GO_VECTOR);
  const caps = [];
  const transport = async (url, boundMs, maxBytes) => {
    caps.push(maxBytes);
    return { cause: "too-large" };
  };
  const result = await askRelays({ core, relays: ["http://a"], which: "letter", transport });
  assert.deepEqual(caps, [CAP]);
  assert.equal(result.verdict, "no-answer");
  assert.deepEqual(result.causes.map((c) => c.cause), ["too-large"]);
});

// What the page says of a failed asking: beacons that do not verify are no
// network fault; a mix gets both.
const failureCases = [
  { verdict: "unverified", causes: ["bad-beacon"], kind: "unverified" },
  { verdict: "unverified", causes: ["bad-beacon", "bad-beacon"], kind: "unverified" },
  { verdict: "unverified", causes: ["bad-beacon", "network"], kind: "mixed" },
  { verdict: "unverified", causes: ["timeout", "bad-beacon", "not-asked"], kind: "mixed" },
  { verdict: "unverified", causes: ["no-chain", "bad-beacon"], kind: "mixed" },
  { verdict: "no-answer", causes: ["network", "timeout", "too-large", "status", "no-chain", "insecure", "not-asked"], kind: "network" },
  { verdict: "no-answer", causes: [], kind: "network" },
];
test("failureKind", () => {
  for (const c of failureCases) {
    assert.equal(failureKind(c.verdict, c.causes.map((cause) => ({ relay: "http://r", cause }))), c.kind, c.causes.join(", "));
  }
});

const relayLineCases = [
  { text: "https://api.drand.sh/\n\n  http://127.0.0.1:8080  \n", relays: ["https://api.drand.sh", "http://127.0.0.1:8080"], bad: [] },
  { text: "ftp://x.example\nnot a url\nhttps://ok.example//", relays: ["https://ok.example"], bad: ["ftp://x.example", "not a url"] },
  { text: "", relays: [], bad: [] },
];
for (const c of relayLineCases) {
  test(`parseRelayLines ${JSON.stringify(c.text)}`, () => {
    assert.deepEqual(parseRelayLines(c.text), { relays: c.relays, bad: c.bad });
  });
}

// Moments typed into the form, in a zone with summer time.
const momentCases = [
  { value: "2027-05-01T09:00", expect: { seconds: Date.UTC(2027, 4, 1, 7, 0, 0) / 1000 } },
  { value: "2027-05-01T09:00:30", expect: { seconds: Date.UTC(2027, 4, 1, 7, 0, 30) / 1000 } },
  { value: "2027-03-28T02:30", expect: { problem: "skipped" } },  // the clocks jump from 02:00 to 03:00
  { value: "2027-10-31T02:30", expect: { seconds: Date.UTC(2027, 9, 31, 0, 30, 0) / 1000 } },  // twice: the first, CEST
  { value: "2027-02-30T10:00", expect: { problem: "invalid" } },  // no such day: not the day after
  { value: "2028-02-29T10:00", expect: { seconds: Date.UTC(2028, 1, 29, 9, 0, 0) / 1000 } },
  { value: "2027-02-29T10:00", expect: { problem: "invalid" } },
  { value: "2027-05-01T24:00", expect: { problem: "invalid" } },
  { value: "10000-01-01T00:00", expect: { problem: "too-late" } },
  { value: "", expect: { problem: "empty" } },
  { value: "2027-05-01", expect: { problem: "invalid" } },
];
test("parseLocalInput in Europe/Berlin", () => {
  const saved = process.env.TZ;
  process.env.TZ = "Europe/Berlin";
  try {
    for (const c of momentCases) {
      assert.deepEqual(parseLocalInput(c.value), c.expect, c.value);
    }
    // A two-digit year stays that year, not 19xx.
    assert.equal(new Date(parseLocalInput("0099-06-01T12:00").seconds * 1000).getUTCFullYear(), 99);
  } finally {
    process.env.TZ = saved;
  }
});

// Moments a file may name, as the page shows them: any number at all gives
// a text, never an exception. The core accepts rounds up to 9999-12-31
// 23:59:59 on the viewer's clock (GMT+8); a chain's genesis of 9e12 s or
// near int64's end lies beyond what a Date holds (8.64e15 ms).
const LATEST = 253402271999;  // 9999-12-31T15:59:59Z
const showCases = [
  { seconds: 0, gmt8: { zh: /^1970年1月1日 08:00:00$/, en: /^1 January 1970(,| at) 08:00:00$/ } },
  { seconds: Math.floor(Date.now() / 1000) },
  {
    seconds: LATEST,
    gmt8: { zh: /^9999年12月31日 23:59:59$/, en: /^31 December 9999(,| at) 23:59:59$/ },
    local: { "Europe/Berlin": /31 December 9999(,| at) 16:59:59/, "Pacific/Kiritimati": /1 January 10000(,| at) 05:59:59/ },
  },
  { seconds: 8.64e12 },  // the last second a Date holds
  { seconds: 9e12, plain: true },
  { seconds: 9.2e18, plain: true },
  { seconds: -1 },
  { seconds: -9e12, plain: true },
  { seconds: Number.MAX_VALUE, plain: true },
  { seconds: NaN, dash: true },
  { seconds: Infinity, dash: true },
  { seconds: -Infinity, dash: true },
  { seconds: undefined, dash: true },  // a round whose time the core could not give
];
const zones = [undefined, "Europe/Berlin", "Pacific/Kiritimati", "No/Such_Zone"];

for (const c of showCases) {
  test(`formatMoment and formatGmt8 show ${c.seconds}`, () => {
    for (const lang of ["zh", "en"]) {
      const gmt8 = formatGmt8(c.seconds, lang);
      assert.equal(typeof gmt8, "string");
      assert.ok(gmt8.length > 0);
      if (c.gmt8) assert.match(gmt8, c.gmt8[lang]);
      if (c.plain) assert.equal(gmt8, plainMoment(c.seconds, 8 * 3600));
      if (c.dash) assert.equal(gmt8, "—");
      for (const zone of zones) {
        const local = formatMoment(c.seconds, lang, zone);
        assert.equal(typeof local, "string");
        const where = `${lang} ${zone}: ${local}`;
        if (c.dash) assert.equal(local, "—", where);
        else if (c.plain || zone === "No/Such_Zone") assert.equal(local, `${plainMoment(c.seconds)} UTC`, where);
        else assert.doesNotMatch(local, / UTC$/, where);
        if (c.local && c.local[zone] && lang === "en") assert.match(local, c.local[zone], where);
      }
    }
  });
}

// The plain moment against the Date's own calendar: far moments are moved
// into its range by whole 400-year cycles, which repeat exactly.
const CYCLE_S = 146097n * 86400n;
function byDate(seconds, offset) {
  const s = BigInt(Math.floor(seconds)) + BigInt(offset);
  const cycles = s / CYCLE_S;
  const m = /^([+-]?\d+)-(\d\d-\d\d)T(\d\d:\d\d:\d\d)/.exec(new Date(Number(s - cycles * CYCLE_S) * 1000).toISOString());
  return { year: BigInt(m[1]) + 400n * cycles, rest: `${m[2]} ${m[3]}` };
}
const plainCases = [
  { seconds: 0, text: "1970-01-01 00:00:00" },
  { seconds: -1, text: "1969-12-31 23:59:59" },
  { seconds: 951782400, text: "2000-02-29 00:00:00" },
  { seconds: 4107542400, text: "2100-03-01 00:00:00" },
  { seconds: LATEST, offset: 8 * 3600, text: "9999-12-31 23:59:59" },
  { seconds: LATEST + 1, offset: 8 * 3600, text: "+010000-01-01 00:00:00" },
  { seconds: -62167219201, text: "-000001-12-31 23:59:59" },
  { seconds: 8.64e12 },
  { seconds: -8.64e12 },
  { seconds: 9e12 },
  { seconds: 9e12, offset: 8 * 3600 },
  { seconds: 9.2e18 },
  { seconds: -9.2e18 },
  { seconds: 1e21 },
  { seconds: 12.7 },
];
test("plainMoment agrees with the Date's calendar, near and far", () => {
  for (const c of plainCases) {
    const text = plainMoment(c.seconds, c.offset);
    if (c.text) assert.equal(text, c.text);
    const m = /^([+-]?\d+)-(\d\d-\d\d \d\d:\d\d:\d\d)$/.exec(text);
    assert.ok(m, `${c.seconds}: ${text}`);
    const want = byDate(c.seconds, c.offset ?? 0);
    assert.deepEqual({ year: BigInt(m[1]), rest: m[2] }, want, `${c.seconds}: ${text}`);
  }
});

test("spanParts never counts below zero and rounds up to the second", () => {
  assert.deepEqual(spanParts(-5), { days: 0, hours: 0, minutes: 0, seconds: 0 });
  assert.deepEqual(spanParts(0.2), { days: 0, hours: 0, minutes: 0, seconds: 1 });
  assert.deepEqual(spanParts(86400 * 2 + 3600 + 61), { days: 2, hours: 1, minutes: 1, seconds: 1 });
});

const gbkCases = [
  { text: "abc 123", bytes: [0x61, 0x62, 0x63, 0x20, 0x31, 0x32, 0x33] },
  { text: "你好", bytes: [0xc4, 0xe3, 0xba, 0xc3] },
  { text: "\u3000", bytes: [0xa1, 0xa1] },          // the full-width blank the builder trims
  { text: "１２", bytes: [0xa3, 0xb1, 0xa3, 0xb2] },  // full-width digits
  { text: "€", bytes: [0x80] },
  { text: "😀", bytes: null },                      // no GBK code: no classic password can be it
  { text: "한", bytes: null },
];
for (const c of gbkCases) {
  test(`encodeGbk ${JSON.stringify(c.text)}`, () => {
    const got = encodeGbk(c.text);
    assert.deepEqual(got === null ? null : [...got], c.bytes);
  });
}

// ---- The waiting schedule of a letter that is too early ----

// The opener's timers and monotonic clock, held by the test: each look is
// fired by hand once the clock has moved on by its delay, and the delay the
// opener chose is read back.
function heldTimers() {
  const held = [];
  const real = { setTimeout: globalThis.setTimeout, clearTimeout: globalThis.clearTimeout };
  const realNow = performance.now;
  let clock = 0;
  Object.defineProperty(performance, "now", { value: () => clock, configurable: true, writable: true });
  globalThis.setTimeout = (fn, ms) => {
    const timer = { fn, ms, cleared: false };
    held.push(timer);
    return timer;
  };
  globalThis.clearTimeout = (timer) => {
    if (timer) timer.cleared = true;
  };
  return {
    // The one pending look: its delay in seconds, and a way to fire it.
    next() {
      const pending = held.filter((t) => !t.cleared && !t.fired);
      assert.equal(pending.length, 1, "one look is scheduled");
      const timer = pending[0];
      return { seconds: timer.ms / 1000, fire: () => { timer.fired = true; clock += timer.ms; timer.fn(); } };
    },
    restore() {
      Object.assign(globalThis, real);
      Object.defineProperty(performance, "now", { value: realNow, configurable: true, writable: true });
    },
  };
}

// Settles the promises a fired look starts.
const settle = () => new Promise((resolve) => setImmediate(resolve));

test("Opener: a relay that fails while a letter waits only delays the next look", async (t) => {
  const { Opener } = await import("../../web/src/opening.js");
  const timers = heldTimers();
  t.after(() => timers.restore());
  // A strong letter whose round comes 30 s after the network's time now.
  const now = 1_900_000_000;
  const info = { kind: "strong", chain: "ab", round: "77", opens: now + 30, period: 3, password: false, relays: ["http://r"] };
  const core = {
    renew: async () => {},
    readFile: async () => info,
    fileMaxBytes: () => 1024,
    defaultRelays: () => [],
    open: () => ({ ok: true, letter: new TextEncoder().encode("letter") }),
  };
  // Each ask answers from this script, in turn.
  const script = [];
  const asked = [];
  const askImpl = async ({ which }) => {
    asked.push(which);
    return script.shift();
  };
  const states = [];
  const opener = new Opener({ core, sources: () => ({ relays: [], chain: {}, custom: false }), onChange: (s) => states.push(s), askImpl });
  const NOT_YET = { verdict: "not-yet", good: null, causes: [{ cause: "not-yet" }] };
  const LATEST = { verdict: "beacon", good: { round: "70", time: now }, causes: [{ cause: "good" }] };
  const FAILED = { verdict: "no-answer", good: null, causes: [{ cause: "network" }] };
  const GOOD = { verdict: "beacon", good: { round: "77", time: now + 30 }, causes: [{ cause: "good" }] };

  script.push(NOT_YET, LATEST);
  await opener.openFile({ name: "letter.exe", size: 10, arrayBuffer: async () => new ArrayBuffer(10) });
  assert.equal(opener.state.name, "too-early");
  assert.equal(opener.state.trouble, false);
  const first = timers.next();
  assert.equal(first.seconds, 30, "the first look comes at the moment");

  // The relays fail at every look: the letter stays too early, says so,
  // and each next look comes later, up to once a minute.
  const delays = [];
  let look = first;
  for (let i = 0; i < 6; i++) {
    script.push(FAILED);
    look.fire();
    await settle();
    assert.equal(opener.state.name, "too-early", "a failing relay does not end the wait");
    assert.equal(opener.state.trouble, true);
    look = timers.next();
    delays.push(look.seconds);
  }
  for (let i = 1; i < delays.length; i++) assert.ok(delays[i] >= delays[i - 1], `backing off: ${delays}`);
  assert.ok(delays[0] >= 5 && delays.at(-1) <= 60, `between 5 s and a minute: ${delays}`);

  // The network answers again: the next look opens the letter.
  script.push(GOOD);
  look.fire();
  await settle();
  assert.equal(opener.state.name, "open");
  assert.ok(asked.every((which) => which === "letter" || which === "letter-latest"), asked.join(" "));
  assert.ok(!states.some((s) => s.name === "error"), "never an error on the way");
});

// The error state says what the reader may do, as fields main.js reads:
// try again, a new look when the time sources change, the letter withheld.
test("Opener: each failure's state says what may be done next", async () => {
  const { Opener } = await import("../../web/src/opening.js");
  const cases = [
    { name: "damaged", read: { kind: "damaged", cause: "bad-tail" },
      state: { title: "damaged", retry: false, retryOnNewSources: false, letterWithheld: true } },
    { name: "not sealed", read: { kind: "none", cause: "not-sealed" },
      state: { title: "none", retry: false, retryOnNewSources: false, letterWithheld: false } },
    { name: "an unknown chain", read: { kind: "age", chain_known: false, chain: "cd" },
      state: { title: "chain", retry: false, retryOnNewSources: true, letterWithheld: false } },
    { name: "silent relays", read: { kind: "strong", relays: ["http://r"] }, ask: { verdict: "no-answer", causes: [{ cause: "timeout" }] },
      state: { title: "network", retry: true, retryOnNewSources: true, letterWithheld: false }, kind: "network" },
    { name: "relays that lie", read: { kind: "strong", relays: ["http://r"] }, ask: { verdict: "unverified", causes: [{ cause: "bad-beacon" }] },
      state: { title: "network", retry: true, retryOnNewSources: true, letterWithheld: false }, kind: "unverified" },
  ];
  for (const c of cases) {
    let reads = 0;
    const core = { renew: async () => {}, readFile: async () => { reads++; return c.read; }, fileMaxBytes: () => 1024, defaultRelays: () => [] };
    const askImpl = async () => ({ good: null, ...c.ask });
    const opener = new Opener({ core, sources: () => ({ relays: [], chain: {}, custom: false }), onChange: () => {}, askImpl });
    await opener.openFile({ name: "f", size: 1, arrayBuffer: async () => new ArrayBuffer(1) });
    const { title, retry, retryOnNewSources, letterWithheld } = opener.state;
    assert.deepEqual({ title, retry, retryOnNewSources, letterWithheld }, c.state, c.name);
    if (c.kind) assert.equal(opener.state.values.kind, c.kind, c.name);
    // New time sources: a new look only where they may help.
    opener.sourcesChanged();
    await settle();
    assert.equal(reads, c.state.retryOnNewSources ? 2 : 1, c.name);
  }
});
