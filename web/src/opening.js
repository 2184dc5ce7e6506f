// Opening a letter, as one explicit state that main.js renders:
//   idle, reading, waiting, too-early, password, opening, open, error.
// The date comes first: nobody is asked for a password before the moment,
// and a moment counts as come only when the core has verified a beacon for
// it (strong and age files: the round's own signature; classic files: the
// newest round of the time chain at or after the stamp). The device's clock
// is never asked; the countdown measures the time since the last verified
// beacon with the page's monotonic timer. The one way in before the moment
// is the recovery key a sealer kept: a strong or age letter with a stanza
// for one may be opened with it at any time (states with `keyMayOpen`),
// and then no relay is asked any more. A key that does not open it changes
// nothing else: the page goes on waiting for the letter's day, and says
// what was wrong with the key beside the wait (`keyProblem`).

import { CoreTrap } from "./core.js";
import { nextPaint } from "./dom.js";
import { encodeGbk } from "./gbk.js";
import { askRelays, failureKind, uniqueRelays } from "./relays.js";

// What is read of a file given as a recovery key: more than any key file
// holds, so the core names one too large, and never a whole large file.
const KEY_READ_BYTES = 1024 * 1024;
const REANCHOR_S = 600;     // a long wait is re-measured against the network every 10 minutes
const RETRY_MAX_S = 60;     // after the moment, asking backs off to once a minute at most
const NO_TIME_RETRY_S = 30; // without any network time, ask again after this

// What each failure lets the reader do, as fields of the error state (the
// view reads these, never the title): try again, since the network or the
// memory may come back; a new look when the time sources change (a chain
// the page did not know, relays that gave no beacon); whether a letter
// within reach was withheld (damaged, no memory for its password); and
// whether a recovery key may still open it.
const FAILURES = Object.freeze({
  tooLarge: {},
  unreadable: {},
  none: {},
  damaged: { withheld: true },
  chain: { onNewSources: true, key: true },
  network: { retry: true, onNewSources: true, key: true },
  memory: { retry: true, withheld: true },
});

// What a key file that did not open the letter was, by the core's cause:
// the problem's title, and its words' key.
function keyProblemOf(opened) {
  if (opened.cause === "not-the-key") return { title: "key", cause: "key.not-the-key", values: {} };
  return { title: "keyFile", cause: `key.${opened.cause}`, values: { line: opened.line } };
}

export class Opener {
  // sources(): {relays: [...] asked first, chain: {chain, genesis, period}
  // of the time chain, custom: bool}
  constructor({ core, sources, onChange, askImpl = askRelays }) {
    this.core = core;
    this.sources = sources;
    this.onChange = onChange;
    this.ask = askImpl;
    this.state = { name: "idle" };
    this.run = 0;
    this.timer = null;
    this.letterFile = null;  // the letter's file: the core holds its bytes
    this.fileName = "";
    this.byKey = false;  // the letter's lock was opened with its recovery key
    this.keyProblem = null;  // what was wrong with the last key given, while the letter waits
    this.keyTries = 0;
  }

  // A state where the key may open the letter carries what was wrong with
  // the last key given.
  set(state) {
    this.state = state.keyMayOpen && this.keyProblem ? { ...state, keyProblem: this.keyProblem } : state;
    this.onChange(this.state);
  }

  stop() {
    this.run++;
    clearTimeout(this.timer);
    this.timer = null;
  }

  reset() {
    this.stop();
    this.letterFile = null;
    this.byKey = false;
    this.keyProblem = null;
    this.core.forget();
    this.set({ name: "idle" });
  }

  // True when a recovery key may open the letter read: it has a stanza for
  // one (a strong letter's recovery line, an age file's X25519 stanza).
  keyMayOpen() {
    return Boolean(this.letterFile && this.info && this.info.recovery);
  }

  // A file picked or dropped.
  async openFile(file) {
    this.stop();
    const run = this.run;
    this.fileName = file.name || "";
    this.keyProblem = null;
    this.set({ name: "reading", file: this.fileName });
    // The core's bound: a letter with files at its limit, and its wrapping.
    if (file.size > this.core.fileMaxBytes()) return this.fail("tooLarge", "tooLarge", { mb: Math.floor(this.core.fileMaxBytes() / 1048576) });
    this.letterFile = file;
    await this.core.renew();
    if (run === this.run) await this.start(run);
  }

  // Reads the kept file again: after "try again", or when the time
  // sources change.
  async retry() {
    if (!this.letterFile) return;
    this.stop();
    const run = this.run;
    await this.core.renew();
    if (run === this.run) await this.start(run);
  }

  fail(title, cause, values = {}) {
    clearTimeout(this.timer);
    const failure = FAILURES[title];
    this.set({
      name: "error",
      title,
      cause,
      values,
      file: this.fileName,
      retry: Boolean(failure.retry),
      retryOnNewSources: Boolean(failure.onNewSources),
      letterWithheld: Boolean(failure.withheld),
      keyMayOpen: Boolean(failure.key) && this.keyMayOpen(),
    });
  }

  // Relays that gave no beacon, named with what each did.
  failNetwork(result) {
    this.fail("network", "network", { causes: result.causes, kind: failureKind(result.verdict, result.causes) });
  }

  // The time sources changed: a letter that waits, or waited in vain on a
  // chain or on the network, is asked again with the new ones.
  sourcesChanged() {
    if (this.state.retryOnNewSources) this.retry();
  }

  // Asks the relays by the core's rule; a trap of the core ends in the
  // memory state, and null.
  async askFor(run, which, relays) {
    try {
      return await this.ask({ core: this.core, relays, which, stopped: () => run !== this.run });
    } catch (e) {
      if (!(e instanceof CoreTrap)) throw e;
      if (run === this.run) this.trapped();
      return null;
    }
  }

  trapped() {
    this.fail("memory", "memory");
  }

  async start(run) {
    let info;
    try {
      info = await this.core.readFile(this.letterFile);
    } catch (e) {
      if (run !== this.run) return;
      if (e instanceof CoreTrap) return this.trapped();
      if (e instanceof DOMException) return this.fail("unreadable", "unreadable", { reason: e.message });
      throw e;
    }
    if (run !== this.run || info === null) return;
    this.info = info;
    this.byKey = false;
    this.keyProblem = null;
    if (info.kind === "none") return this.fail("none", info.cause);
    if (info.kind === "damaged") return this.fail("damaged", info.cause);
    if (info.kind === "age" && !info.chain_known) return this.fail("chain", "chain", { hash: info.chain });
    this.anchor = null;
    this.attempt = 0;
    this.trouble = false;
    if (info.kind === "classic") {
      if (info.opens_at_once) return this.due(run);
      return this.checkClassic(run);
    }
    return this.checkStrong(run);
  }

  // ---- strong and age files: the round's own beacon ----

  letterRelays() {
    const own = this.info.kind === "strong" ? this.info.relays : (this.info.quicknet ? this.core.defaultRelays() : []);
    return uniqueRelays(this.sources().relays, own);
  }

  async checkStrong(run) {
    if (!this.anchor) this.set({ name: "waiting", file: this.fileName, keyMayOpen: this.keyMayOpen() });
    const result = await this.askFor(run, "letter", this.letterRelays());
    if (run !== this.run || result === null) return;
    if (result.verdict === "beacon") return this.due(run);
    if (result.verdict !== "not-yet") {
      if (this.state.name === "too-early") return this.keepWaiting(run, true);
      return this.failNetwork(result);
    }
    const measured = await this.measure(run, "letter-latest", this.letterRelays());
    if (run !== this.run || measured === null) return;
    this.attempt = this.anchor && this.remaining() > 0 ? 0 : this.attempt + 1;
    this.keepWaiting(run, false);
  }

  // ---- classic files: the time chain's newest verified round ----

  timeRelays() {
    const sources = this.sources();
    return sources.custom ? sources.relays : uniqueRelays(sources.relays, this.core.defaultRelays());
  }

  async checkClassic(run) {
    if (!this.anchor) this.set({ name: "waiting", file: this.fileName });
    const measured = await this.measure(run, "time-latest", this.timeRelays());
    if (run !== this.run || measured === null) return;
    if (!measured.good && !this.anchor) return this.failNetwork(measured);
    if (this.core.classicState() === "due") return this.due(run);
    this.attempt = this.remaining() > 0 ? 0 : this.attempt + 1;
    this.keepWaiting(run, !measured.good);
  }

  // Asks for the newest round and keeps its time as the anchor of the
  // countdown: {time, at (performance.now())}. Null after a trap.
  async measure(run, which, relays) {
    const result = await this.askFor(run, which, relays);
    if (run === this.run && result !== null && result.good) {
      const time = result.good.time;
      // A relay that is behind must not move the clock back.
      if (!this.anchor || time > this.networkNow()) this.anchor = { time, at: performance.now() };
    }
    return result;
  }

  networkNow() {
    return this.anchor ? this.anchor.time + (performance.now() - this.anchor.at) / 1000 : null;
  }

  // Seconds until the letter's moment by the network's time; null without one.
  remaining() {
    const now = this.networkNow();
    return now === null ? null : this.info.opens - now;
  }

  // The too-early state, and the next look at the network: re-measured
  // every 10 minutes while far, then asked every period, backing off.
  keepWaiting(run, trouble) {
    this.set({
      name: "too-early",
      kind: this.info.kind,
      opens: this.info.opens,
      file: this.fileName,
      trouble,
      remaining: () => this.remaining(),
      retryOnNewSources: true,
      keyMayOpen: this.keyMayOpen(),
    });
    const remaining = this.remaining();
    const period = this.info.kind === "classic" ? this.sources().chain.period : this.info.period;
    let delay;
    if (remaining === null) delay = NO_TIME_RETRY_S;
    else if (remaining > 0) delay = Math.min(remaining, REANCHOR_S);
    else delay = Math.min(RETRY_MAX_S, Math.max(1, period) * Math.min(2 ** Math.max(0, this.attempt - 3), 20));
    if (trouble) delay = Math.max(delay, Math.min(RETRY_MAX_S, 5 * 2 ** Math.min(this.attempt, 4)));
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      if (run !== this.run) return;
      if (trouble) this.attempt++;
      if (this.info.kind === "classic") this.checkClassic(run);
      else this.checkStrong(run);
    }, delay * 1000);
  }

  // ---- the moment has come ----

  due(run) {
    if (run !== this.run) return;
    clearTimeout(this.timer);
    let opened;
    try {
      opened = this.core.open(null, false);
    } catch (e) {
      if (e instanceof CoreTrap) return this.trapped();
      throw e;
    }
    this.settle(opened, false);
  }

  // ---- the recovery key, at any time ----

  // A file chosen as the letter's recovery key: read (its first
  // KEY_READ_BYTES), given to the core and wiped. The letter opens, or asks
  // for its password, and no relay is asked after; a key that does not open
  // it, or a file that is no key, is named beside the wait, which goes on:
  // the letter still opens by itself at its round.
  async openWithKey(file) {
    if (!this.state.keyMayOpen) return;
    const run = this.run;
    let keyFile;
    try {
      keyFile = new Uint8Array(await file.slice(0, KEY_READ_BYTES).arrayBuffer());
    } catch (e) {
      if (run === this.run) this.keyFailed({ title: "keyFile", cause: "key.unreadable", values: { reason: e && e.message ? e.message : String(e) } });
      return;
    }
    if (run !== this.run || !this.state.keyMayOpen) {
      keyFile.fill(0);
      return;
    }
    let opened;
    try {
      await this.core.renew();
      opened = this.core.openWithKey(keyFile);
    } catch (e) {
      if (e instanceof CoreTrap) {
        this.stop();
        return this.trapped();
      }
      throw e;
    } finally {
      keyFile.fill(0);
    }
    if (run !== this.run) return;
    if (opened.ok || opened.cause === "needs-password") {
      // Opened: the wait ends, and no relay is asked any more.
      this.stop();
      this.byKey = true;
      this.keyProblem = null;
      this.keyRecipient = opened.recipient;
      return this.settle(opened, false);
    }
    if (opened.cause === "damaged") {
      this.stop();
      return this.fail("damaged", "key.damaged");
    }
    if (opened.cause === "damaged-files") {
      this.stop();
      return this.fail("damaged", "files");
    }
    this.keyFailed(keyProblemOf(opened));
  }

  // A key that did not open the letter: named in the state on show, whose
  // wait goes on.
  keyFailed(problem) {
    this.keyProblem = { ...problem, attempt: ++this.keyTries };
    this.set(this.state);
  }

  // The password typed; resolves when the page has its answer.
  async submitPassword(typed) {
    if (this.state.name !== "password") return;
    const run = this.run;
    if (typed === "") return this.set({ ...this.state, problem: "empty" });
    this.set({ name: "opening", file: this.fileName, byKey: this.byKey });
    // Let the page show "opening" before scrypt holds the thread.
    await nextPaint();
    if (run !== this.run) return;
    const bytes = this.info.kind === "classic" ? encodeGbk(typed) : new TextEncoder().encode(typed);
    if (bytes === null) return this.set({ name: "password", kind: this.info.kind, problem: "wrong", file: this.fileName, byKey: this.byKey });
    let opened;
    try {
      opened = this.core.open(bytes, true);
    } catch (e) {
      if (e instanceof CoreTrap) return this.trapped();
      throw e;
    } finally {
      bytes.fill(0);
    }
    this.settle(opened, true);
  }

  settle(opened, typed) {
    if (opened.ok) {
      // The text is what the page shows and saves; its bytes go at once.
      const text = new TextDecoder(this.info.kind === "classic" ? "gbk" : "utf-8").decode(opened.letter);
      opened.letter.fill(0);
      // A letter's files stay one Blob, its archive, which each file's
      // view slices.
      const files = opened.files ? { archive: opened.archive, entries: opened.entries } : null;
      this.set({ name: "open", text, files, kind: this.info.kind, file: this.fileName, opens: this.info.opens, byKey: this.byKey });
      return;
    }
    switch (opened.cause) {
      case "needs-password":
        return this.set({ name: "password", kind: this.info.kind, problem: typed ? "empty" : null, file: this.fileName, byKey: this.byKey });
      case "wrong-password":
        return this.set({ name: "password", kind: this.info.kind, problem: "wrong", file: this.fileName, byKey: this.byKey });
      case "too-much-memory":
        return this.trapped();
      case "not-yet":
        return this.keepWaiting(this.run, false);
      case "damaged-files":
        return this.fail("damaged", "files");
      default:
        return this.fail("damaged", "payload");
    }
  }
}
