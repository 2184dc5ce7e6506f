// The page's modules that need no browser: asking relays (with a stand-in
// fetch), moments typed into the form and shown, and GBK passwords. The browser tests
// (page.test.mjs) drive the same code through the built page.
import assert from "node:assert/strict";
import { test } from "node:test";

import { encodeGbk } from "../../web/src/gbk.js";
import { formatGmt8, formatMoment, parseLocalInput, plainMoment, spanParts } from "../../web/src/moments.js";
import { askRelays, failureKind, parseRelayLines } from "../../web/src/relays.js";

// A stand-in fetch: each relay answers as its script says, after a delay.
//   {status, body} | "network" | "hang"
function fakeFetch(script) {
  const asked = [];
  const impl = (url, { signal }) => {
    const relay = Object.keys(script).find((r) => url.startsWith(r));
    asked.push(url);
    const answer = script[relay];
    return new Promise((resolve, reject) => {
      const onAbort = () => reject(new DOMException("aborted", "AbortError"));
      signal.addEventListener("abort", onAbort);
      if (answer === "hang") return;
      setTimeout(() => {
        if (answer === "network") return reject(new TypeError("Failed to fetch"));
        resolve({ status: answer.status, ok: answer.status >= 200 && answer.status < 300, text: async () => answer.body });
      }, answer.delay ?? 5);
    });
  };
  return { impl, asked };
}

const GOOD = { status: 200, body: "good beacon" };
const accept = (text) => (text === "good beacon" ? { round: "7", time: 100 } : null);

const askCases = [
  {
    name: "a 404 and then a good beacon: the good one counts",
    script: { "http://a": { status: 404, body: "" }, "http://b": GOOD },
    expect: { good: true, notYet: false, causes: ["not-yet", "good"] },
  },
  {
    name: "a 500, then a beacon that does not verify, then a good one",
    script: { "http://a": { status: 500, body: "x" }, "http://b": { status: 200, body: "forged" }, "http://c": GOOD },
    expect: { good: true, notYet: false, causes: ["status", "bad-beacon", "good"] },
  },
  {
    name: "425 from a newer relay is not yet, like 404",
    script: { "http://a": { status: 425, body: "Requested future beacon" }, "http://b": "network" },
    expect: { good: false, notYet: true, causes: ["not-yet", "network"] },
  },
  {
    name: "only forged beacons and errors: no answer, not \"not yet\"",
    script: { "http://a": { status: 200, body: "forged" }, "http://b": "network", "http://c": { status: 502, body: "" } },
    expect: { good: false, notYet: false, causes: ["bad-beacon", "network", "status"] },
  },
  {
    name: "a relay that hangs is timed out and the next one is asked",
    script: { "http://a": "hang", "http://b": GOOD },
    requestMs: 200,
    expect: { good: true, notYet: false, causes: ["timeout", "good"] },
  },
  {
    name: "no relay at all",
    script: {},
    expect: { good: false, notYet: false, causes: [] },
  },
];

for (const c of askCases) {
  test(`askRelays: ${c.name}`, async () => {
    const { impl } = fakeFetch(c.script);
    const result = await askRelays({
      relays: Object.keys(c.script),
      path: "/hash/public/7",
      accept,
      requestMs: c.requestMs ?? 1000,
      fetchImpl: impl,
    });
    assert.equal(Boolean(result.good), c.expect.good);
    assert.equal(result.notYet, c.expect.notYet);
    assert.deepEqual(result.causes.map((x) => x.cause), c.expect.causes);
  });
}

test("askRelays: every relay hanging ends within the whole bound, each named", async () => {
  const { impl } = fakeFetch({ "http://a": "hang", "http://b": "hang", "http://c": "hang" });
  const started = Date.now();
  const result = await askRelays({ relays: ["http://a", "http://b", "http://c"], path: "/p", accept, requestMs: 60000, totalMs: 600, fetchImpl: impl });
  const took = Date.now() - started;
  // 600 ms in all, where each request alone would wait a minute.
  assert.ok(took < 10000, `took ${took} ms`);
  assert.equal(result.good, null);
  assert.deepEqual(result.causes.map((x) => x.cause), ["timeout", "not-asked", "not-asked"]);
});

test("askRelays: the first good answer stops the asking; later relays are never asked", async () => {
  const { impl, asked } = fakeFetch({ "http://a": GOOD, "http://b": GOOD });
  const result = await askRelays({ relays: ["http://a", "http://b"], path: "/p", accept, requestMs: 1000, fetchImpl: impl });
  assert.ok(result.good);
  await new Promise((r) => setTimeout(r, 50));
  assert.deepEqual(asked, ["http://a/p"]);
});

test("askRelays: latest asks name a 404 as a relay without the chain", async () => {
  const { impl } = fakeFetch({ "http://a": { status: 404, body: "" } });
  const result = await askRelays({ relays: ["http://a"], path: "/p", accept, requestMs: 1000, latest: true, fetchImpl: impl });
  assert.equal(result.notYet, false);
  assert.equal(result.causes[0].cause, "no-chain");
});

// What the page says of a failed asking: beacons that do not verify are no
// network fault; a mix gets both.
const failureCases = [
  { causes: ["bad-beacon"], kind: "unverified" },
  { causes: ["bad-beacon", "bad-beacon"], kind: "unverified" },
  { causes: ["bad-beacon", "network"], kind: "mixed" },
  { causes: ["timeout", "bad-beacon", "not-asked"], kind: "mixed" },
  { causes: ["status", "bad-beacon"], kind: "mixed" },
  { causes: ["network", "timeout", "status", "no-chain", "insecure", "not-asked"], kind: "network" },
  { causes: [], kind: "network" },
];
test("failureKind", () => {
  for (const c of failureCases) {
    assert.equal(failureKind(c.causes.map((cause) => ({ relay: "http://r", cause }))), c.kind, c.causes.join(", "));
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
    read: () => info,
    beacon: () => null,
    open: () => ({ code: 0, letter: new TextEncoder().encode("letter") }),
  };
  // Each ask answers from this script, in turn.
  const script = [];
  const asked = [];
  const askImpl = async ({ path }) => {
    asked.push(path);
    return script.shift();
  };
  const states = [];
  const opener = new Opener({ core, sources: () => ({ relays: [], chain: {}, custom: false }), onChange: (s) => states.push(s), askImpl });
  const NOT_YET = { good: null, notYet: true, causes: [{ cause: "not-yet" }] };
  const LATEST = { good: { round: "70", time: now }, notYet: false, causes: [{ cause: "good" }] };
  const FAILED = { good: null, notYet: false, causes: [{ cause: "network" }] };
  const GOOD = { good: { round: "77", time: now + 30 }, notYet: false, causes: [{ cause: "good" }] };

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
  assert.ok(asked.every((p) => p === "/ab/public/77" || p === "/ab/public/latest"), asked.join(" "));
  assert.ok(!states.some((s) => s.name === "error"), "never an error on the way");
});
