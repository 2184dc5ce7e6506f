// Asking drand relays for a beacon. A relay's answer counts only when the
// core verifies its signature under the chain's key, so a relay can refuse
// or hold back a round but never make one come early. The relays are asked
// one after another, the next one started when the last fails or after a
// short head start, and the first good answer ends the asking.

// The strong core's list (strong/relays.h), in its order: plain HTTP for
// Windows without current TLS, HTTPS for pages on HTTPS hosts.
export const DEFAULT_RELAYS = Object.freeze([
  "http://api.drand.sh",
  "https://api.drand.sh",
  "http://api2.drand.sh",
  "https://drand.cloudflare.com",
]);

// The whole of one asking is bounded as the Windows viewer's wait is.
export const ASK_BOUND_MS = 15000;
const HEAD_START_MS = 1500;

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

// Asks `relays` for `path` ("/{chain hash}/public/{round or latest}").
// `accept(text)` gives a result for a good beacon and null otherwise.
// `requestMs` bounds each request: a relay may hold a request for the next
// round up to one period before it answers.
// Resolves {good: result | null, notYet: bool, causes: [{relay, cause, status}]}:
// notYet when no relay gave a good beacon and one said the round is not
// out (404, or 425 from drand's newer relays).
// With `latest`, a 404 says the relay serves no such chain: "no-chain".
export function askRelays({ relays, path, accept, requestMs, latest = false, totalMs = ASK_BOUND_MS, fetchImpl = fetch }) {
  return new Promise((resolve) => {
    const causes = relays.map((relay) => ({ relay, cause: "not-asked" }));
    const controllers = [];
    let next = 0;
    let running = 0;
    let finished = false;
    let headStart = null;

    const finish = (good) => {
      if (finished) return;
      finished = true;
      clearTimeout(deadline);
      clearTimeout(headStart);
      for (const c of controllers) c.abort();
      const notYet = !good && causes.some((c) => c.cause === "not-yet");
      resolve({ good: good || null, notYet, causes });
    };
    const deadline = setTimeout(() => {
      for (const c of causes) if (c.cause === "asking") c.cause = "timeout";
      finish(null);
    }, totalMs);

    const startNext = () => {
      clearTimeout(headStart);
      if (finished || next >= relays.length) {
        if (!finished && running === 0) finish(null);
        return;
      }
      const index = next++;
      running++;
      ask(index).then(() => {
        running--;
        if (!finished) startNext();
      });
      headStart = setTimeout(startNext, HEAD_START_MS);
    };

    const ask = async (index) => {
      const relay = relays[index];
      const entry = causes[index];
      if (insecureFromHere(relay)) {
        entry.cause = "insecure";
        return;
      }
      const controller = new AbortController();
      controllers.push(controller);
      const timer = setTimeout(() => controller.abort(), requestMs);
      entry.cause = "asking";
      try {
        const response = await fetchImpl(relay + path, {
          signal: controller.signal,
          cache: "no-store",
          credentials: "omit",
          referrerPolicy: "no-referrer",
        });
        if (response.status === 404 || response.status === 425) {
          entry.cause = latest ? "no-chain" : "not-yet";
          entry.status = response.status;
        } else if (!response.ok) {
          entry.cause = "status";
          entry.status = response.status;
        } else {
          const result = accept(await response.text());
          if (result) {
            entry.cause = "good";
            finish(result);
            return;
          }
          entry.cause = "bad-beacon";
        }
      } catch (e) {
        if (finished) return;
        entry.cause = controller.signal.aborted ? "timeout" : "network";
      } finally {
        clearTimeout(timer);
      }
    };

    if (relays.length === 0) finish(null);
    else startNext();
  });
}

// What an asking that found no good beacon says about the network, from
// its causes: "unverified" when every relay answered with a beacon that
// does not verify (a relay lied or serves another chain: the network
// worked), "mixed" when some did and the others failed otherwise,
// "network" when none did.
export function failureKind(causes) {
  const forged = causes.filter((c) => c.cause === "bad-beacon").length;
  if (forged === 0) return "network";
  return forged === causes.length ? "unverified" : "mixed";
}

// How long one request may take on a chain of `period` seconds.
export function requestBoundMs(period) {
  return Math.min(ASK_BOUND_MS, Math.max(8, period + 5) * 1000);
}
