// Asking drand relays for a beacon, by the core's one rule (strong/relays.h,
// through web/core/page_core.cpp), which the strong viewer and the command
// line follow too: one relay at a time, in order, each within the turn the
// core gives it, until the core says the asking is over. The core names the
// default relays, builds each request's URL, judges every answer (only a
// beacon whose signature verifies counts, so a relay can refuse or hold
// back a round but never make one come early) and says what the answers add
// up to. This file fetches, times and names what each relay did.

// A relay URL as a person may type it: blanks and trailing slashes go.
export function normaliseRelay(text) {
  return text.trim().replace(/\/+$/, "");
}

// The URLs of a text of lines, each an http or https URL; the lines that
// are not come back apart, to be named.
export function parseRelayLines(text) {
  const relays = [];
  const bad = [];
  for (const line of text.split(/\r?\n/)) {
    const relay = normaliseRelay(line);
    if (relay === "") continue;
    let ok = false;
    try {
      const url = new URL(relay);
      ok = (url.protocol === "http:" || url.protocol === "https:") && url.host !== "";
    } catch {
      ok = false;
    }
    (ok ? relays : bad).push(relay);
  }
  return { relays, bad };
}

// The list without repeats, in order.
export function uniqueRelays(...lists) {
  return [...new Set(lists.flat())];
}

function insecureFromHere(relay) {
  return globalThis.location && location.protocol === "https:" && relay.startsWith("http:");
}

// The transport: `url` fetched within `boundMs`, its answer read as it
// comes and never past `maxBytes` (the core's cap on any network answer).
// {status, body (bytes)} for any HTTP answer within the cap; {cause:
// "timeout" | "network" | "too-large"} for none. An answer past the cap is
// cut off there: the fetch is aborted and nothing of it is kept, so a relay
// (or anyone on the path to an http:// one) that answers without end costs
// the page no more than the cap.
export async function fetchAnswer(url, boundMs, maxBytes, fetchImpl = fetch) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), boundMs);
  try {
    const response = await fetchImpl(url, {
      signal: controller.signal,
      cache: "no-store",
      credentials: "omit",
      referrerPolicy: "no-referrer",
    });
    const body = await readWithin(response, maxBytes);
    if (body === null) {
      controller.abort();
      return { cause: "too-large" };
    }
    return { status: response.status, body };
  } catch {
    return { cause: controller.signal.aborted ? "timeout" : "network" };
  } finally {
    clearTimeout(timer);
  }
}

// An answer's body, chunk by chunk as it arrives: null, its reading
// cancelled and what was read dropped, as soon as it is over `maxBytes`
// (or says it will be).
async function readWithin(response, maxBytes) {
  const declared = Number(response.headers && response.headers.get("content-length"));
  if (declared > maxBytes) return null;
  if (!response.body) return new Uint8Array(0);
  const reader = response.body.getReader();
  const chunks = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    length += value.length;
    if (length > maxBytes) {
      reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(value);
  }
  const body = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    body.set(chunk, at);
    at += chunk.length;
  }
  return body;
}

// What one relay said within its turn: its answer, or why there is none.
async function hear(core, relay, which, turnMs, transport) {
  if (insecureFromHere(relay)) return { cause: "insecure" };
  const url = core.relayUrl(relay, which);
  return url === null ? { cause: "network" } : transport(url, turnMs, core.answerMaxBytes());
}

// The page's name for what a relay did: the core's judgement of its answer,
// or the transport's reason for none.
const JUDGED_CAUSES = { beacon: "good", "not-yet": "not-yet", "no-chain": "no-chain", "bad-beacon": "bad-beacon", "no-answer": "status" };

function causeOf(relay, heard, answer) {
  if (heard.cause) return { relay, cause: heard.cause };
  return { relay, cause: JUDGED_CAUSES[answer], status: heard.status };
}

// Asks `relays` for the beacon `which` names ("letter": the letter's round;
// "letter-latest", "time-latest": the newest round of the letter's chain or
// of the time chain). `transport(url, boundMs, maxBytes)` fetches; `now()`
// counts milliseconds; once `stopped()` is true no further relay is asked
// (the letter opened another way). Resolves {verdict: "beacon" | "not-yet" |
// "unverified" | "no-answer", good: {round, time} | null, causes: [{relay,
// cause, status}]} with every relay named, "not-asked" for those the asking
// did not reach.
export async function askRelays({ core, relays, which, transport = fetchAnswer, now = () => performance.now(), stopped = () => false }) {
  const started = now();
  const causes = relays.map((relay) => ({ relay, cause: "not-asked" }));
  let tally = 0;
  let good = null;
  for (let asked = 0; !stopped(); asked++) {
    const turnMs = core.relayTurn(tally, asked, relays.length, Math.floor(now() - started));
    if (turnMs === 0) break;
    const heard = await hear(core, relays[asked], which, turnMs, transport);
    const judged = core.relayAnswer(heard.cause ? 0 : heard.status, heard.body || null, which, tally);
    tally = judged.tally;
    good = judged.beacon || good;
    causes[asked] = causeOf(relays[asked], heard, judged.answer);
  }
  return { verdict: core.relayVerdict(tally), good, causes };
}

// What an asking that found no good beacon says about the network:
// "unverified" when every relay answered with a beacon that does not verify
// (a relay lied or serves another chain: the network worked), "mixed" when
// some did and the others failed otherwise, "network" when none did (the
// core's verdict is then no answer, or "not yet" for the letter's round).
export function failureKind(verdict, causes) {
  if (verdict !== "unverified") return "network";
  return causes.every((c) => c.cause === "bad-beacon") ? "unverified" : "mixed";
}
