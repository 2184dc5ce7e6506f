// The bridge to the WebAssembly core (web/core/page_core.cpp): bytes in,
// JSON and bytes out. Every decision about a letter is the core's; this
// file only copies bytes across and names the results.

// Every export's outcome comes back one way: 0 when the core did what it
// was asked, 1 when it did not, and then its info names why ({"cause"}).
// The page reads names, never numbers: {ok, cause, ...info}.

// The beacons a relay is asked for: the letter's round, the newest round
// of the letter's chain, the newest round of the time chain.
const BEACONS = Object.freeze({ letter: 0, "letter-latest": 1, "time-latest": 2 });
// The languages of a new key's file, as page_new_key takes them.
const KEY_FILE_LANGUAGES = Object.freeze({ zh: 0, en: 1 });

function decodeBase64(text) {
  const binary = atob(text.replace(/\s+/g, ""));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Fills the module's memory from the browser's cryptographic source, in
// the pieces getRandomValues allows; 0 when there is none, and the core
// then refuses to seal.
function randomFiller(memory) {
  return (pointer, length) => {
    if (!globalThis.crypto || typeof globalThis.crypto.getRandomValues !== "function") return 0;
    for (let done = 0; done < length; done += 65536) {
      globalThis.crypto.getRandomValues(new Uint8Array(memory().buffer, pointer + done, Math.min(65536, length - done)));
    }
    return 1;
  };
}

export class CoreTrap extends Error {}

async function instantiate(module) {
  let exports = null;
  const imports = {
    env: {
      fill_random: randomFiller(() => exports.memory),
      tick_count: () => Math.floor(performance.now()) >>> 0,
    },
  };
  exports = (await WebAssembly.instantiate(module, imports)).exports;
  exports._initialize();
  return exports;
}

export class Core {
  static async load(base64) {
    const core = new Core();
    core.module = await WebAssembly.compile(decodeBase64(base64));
    core.x = await instantiate(core.module);
    core.broken = false;
    core.chainJson = "";
    core.letter = null;
    core.defaults = Object.freeze(core.outcome(core.x.page_default_relays()).relays);
    core.maxAnswerBytes = core.x.page_answer_max_bytes();
    return core;
  }

  // After a trap the module's state cannot be trusted: a fresh instance
  // takes its place, with the time chain and the letter it had (read
  // again: what was opened of it, or a relay's signature, is asked anew).
  async renew() {
    if (!this.broken) return;
    this.x = await instantiate(this.module);
    this.broken = false;
    this.setChain(this.chainJson);
    if (this.letter) this.read(this.letter);
  }

  // Copies bytes into a block of the module's and runs `use(pointer,
  // length)`; the block is wiped and freed after.
  withBytes(bytes, use) {
    const length = bytes ? bytes.length : 0;
    const pointer = this.x.page_alloc(length);
    new Uint8Array(this.x.memory.buffer, pointer, length).set(bytes || []);
    try {
      return use(pointer, length);
    } finally {
      new Uint8Array(this.x.memory.buffer, pointer, length).fill(0);
      this.x.page_free(pointer);
    }
  }

  call(run) {
    try {
      return run();
    } catch (e) {
      // A trap (memory the device would not give): the module is unusable
      // until renewed.
      if (e instanceof WebAssembly.RuntimeError) {
        this.broken = true;
        throw new CoreTrap(e.message);
      }
      throw e;
    }
  }

  info() {
    const length = this.x.page_info_length();
    if (length === 0) return {};
    return JSON.parse(new TextDecoder().decode(new Uint8Array(this.x.memory.buffer, this.x.page_info(), length)));
  }

  // An export's outcome, the one way every export gives it: {ok, cause
  // (when not ok), ...what its info holds}.
  outcome(code) {
    const info = this.info();
    return code === 0 ? { ...info, ok: true } : { ...info, ok: false, cause: info.cause || "unknown" };
  }

  // The out buffer, copied; the core's copy is wiped at once.
  takeOut() {
    const bytes = new Uint8Array(this.x.memory.buffer, this.x.page_out(), this.x.page_out_length()).slice();
    this.x.page_wipe_out();
    return bytes;
  }

  // What a file is: {ok, kind: "strong" | "age" | "classic", ...} or
  // {ok: false, kind: "damaged" | "none", cause}.
  read(bytes) {
    this.letter = bytes;
    return this.call(() => this.outcome(this.withBytes(bytes, (p, n) => this.x.page_read(p, n))));
  }

  // The time chain: drand /info JSON text, or "" for quicknet.
  // {ok, cause, chain, genesis, period, quicknet}: the time chain's values.
  setChain(json) {
    this.chainJson = json || "";
    return this.call(() => {
      const bytes = new TextEncoder().encode(json || "");
      return this.outcome(this.withBytes(bytes, (p, n) => this.x.page_set_chain(p, n)));
    });
  }

  // The cap on any answer from the network, in bytes: the core's.
  answerMaxBytes() {
    return this.maxAnswerBytes;
  }

  // ---- Relays: all of it the core's (strong/relays.h); the page fetches ----

  // The relays a letter names when it is given none, in order.
  defaultRelays() {
    return this.defaults;
  }

  // The URL `relay` is asked for the beacon `which` names, or null when
  // there is none to ask for.
  relayUrl(relay, which) {
    return this.call(() => {
      const asked = this.outcome(this.withBytes(new TextEncoder().encode(relay), (p, n) => this.x.page_relay_url(p, n, BEACONS[which])));
      return asked.ok ? asked.url : null;
    });
  }

  // How far ahead `moment` lies from `now` (seconds), for a letter with a
  // recovery key or without: "near", "far" (a warning), "too-far"
  // (refused) or "beyond" (past the limit, allowed with the key after a
  // warning of its own), by the core's one rule.
  horizon(moment, now, withKey = false) {
    return this.call(() => {
      const judged = this.outcome(this.x.page_horizon(moment, now, withKey ? 1 : 0));
      return judged.ok ? "near" : judged.cause;
    });
  }

  // A relay's answer (status 0: none) judged, and added to `tally` (0 at
  // first): {tally, answer: "beacon" | "not-yet" | "no-chain" |
  // "bad-beacon" | "no-answer", beacon: {round, time} | null}.
  relayAnswer(status, body, which, tally) {
    return this.call(() => {
      const judged = this.outcome(this.withBytes(body, (p, n) => this.x.page_relay_answer(status, p, n, BEACONS[which], tally)));
      return { tally: judged.tally >>> 0, answer: judged.ok ? "beacon" : judged.cause, beacon: judged.ok ? { round: judged.round, time: judged.time } : null };
    });
  }

  // How long relay `asked` of `count` may take, `elapsedMs` after the
  // asking began; 0 when the asking is over.
  relayTurn(tally, asked, count, elapsedMs) {
    return this.call(() => this.x.page_relay_turn(tally, asked, count, elapsedMs) >>> 0);
  }

  // What the answers add up to: "beacon" | "not-yet" | "unverified" | "no-answer".
  relayVerdict(tally) {
    return this.call(() => {
      const verdict = this.outcome(this.x.page_relay_verdict(tally));
      return verdict.ok ? "beacon" : verdict.cause;
    });
  }

  // A classic letter by the newest verified network time: "due",
  // "too-early" or "no-time".
  classicState() {
    return this.call(() => {
      const state = this.outcome(this.x.page_classic_state());
      return state.ok ? "due" : state.cause;
    });
  }

  // {ok, cause ("needs-password", "wrong-password", "not-yet",
  // "too-much-memory", "damaged", "damaged-files": files that do not read),
  // letter (bytes, when opened: the words),
  // password (a password layer showed), files (how many files the letter
  // holds beside its words, 0 for none)}
  open(passwordBytes, withPassword) {
    return this.call(() => {
      const opened = this.outcome(this.withBytes(passwordBytes, (p, n) => this.x.page_open(p, n, withPassword ? 1 : 0)));
      return { ...opened, letter: opened.ok ? this.takeOut() : null, password: Boolean(opened.password), files: opened.files || 0 };
    });
  }

  // Opens the letter read last with a recovery key file's bytes, asking no
  // relay: as open, and {recipient (the key that opened it), line (of a
  // file that is no key file)}.
  openWithKey(keyFile) {
    return this.call(() => {
      const opened = this.outcome(this.withBytes(keyFile, (p, n) => this.x.page_open_with_key(p, n)));
      return { ...opened, letter: opened.ok ? this.takeOut() : null, password: Boolean(opened.password), line: opened.line || 0,
               files: opened.files || 0 };
    });
  }

  // The letter read last, and what was opened of it, leaves the core.
  forget() {
    this.letter = null;
    if (!this.broken) this.call(() => this.x.page_forget());
  }

  // A recipient as typed or pasted, read by the core; nothing is kept:
  // {ok, cause, recipient}.
  checkRecipient(text) {
    return this.call(() => this.outcome(this.withBytes(new TextEncoder().encode(text), (p, n) => this.x.page_check_recipient(p, n))));
  }

  // A new recovery key, its file written by the core in `lang` ("zh" or
  // "en") with `made` (the device's clock, as text) in its first line:
  // {ok, cause, recipient, fileName, file (the identity file's bytes: the
  // secret)}.
  newKey(made, lang) {
    return this.call(() => {
      const made8 = new TextEncoder().encode(made);
      const key = this.outcome(this.withBytes(made8, (p, n) => this.x.page_new_key(p, n, KEY_FILE_LANGUAGES[lang] ?? 0)));
      if (!key.ok) return key;
      return { ok: true, recipient: key.recipient, fileName: key.file_name, file: this.takeOut() };
    });
  }

  // What page_seal and page_reseal gave: {ok, cause, round, opens, file,
  // ageFile, exe, recipient}.
  sealed(code) {
    const sealed = this.outcome(code);
    if (!sealed.ok) return { ok: false, cause: sealed.cause };
    const file = this.takeOut();
    const ageFile = file.slice(sealed.age_start, sealed.age_start + sealed.age_length);
    return { ok: true, round: sealed.round, opens: sealed.opens, exe: sealed.exe, file, ageFile, recipient: sealed.recovery_recipient || null };
  }

  // `recipient`: the age1… key a stanza beside the lock is for (as newKey
  // made it or the sealer pasted it), or "" for none.
  seal({ letter, password, moment, relays, image, recipient = "" }) {
    return this.call(() => {
      const relayBytes = new TextEncoder().encode(relays.join("\n"));
      const recipientBytes = new TextEncoder().encode(recipient);
      const code = this.withBytes(letter, (lp, ln) =>
        this.withBytes(password, (pp, pn) =>
          this.withBytes(relayBytes, (rp, rn) =>
            this.withBytes(image, (ip, iN) =>
              this.withBytes(recipientBytes, (kp, kn) => this.x.page_seal(lp, ln, pp, pn, moment, rp, rn, ip, iN, kp, kn))))));
      return this.sealed(code);
    });
  }

  // What a reseal of the letter openWithKey opened keeps, naming `relays`
  // (added under "time sources") first: {ok, cause ("not-opened-by-key",
  // "unknown-chain"), chain, period, quicknet, relays, recipient (the key
  // that opened it)}.
  resealDefaults(relays) {
    return this.call(() =>
      this.outcome(this.withBytes(new TextEncoder().encode(relays.join("\n")), (p, n) => this.x.page_reseal_defaults(p, n))));
  }

  // The letter openWithKey opened, sealed again to `moment` on its own
  // chain, naming `relays` first: `recipient` "" names the key that opened
  // it again, else the age1… key given.
  reseal({ moment, relays, image, recipient = "" }) {
    return this.call(() => {
      const relayBytes = new TextEncoder().encode(relays.join("\n"));
      const recipientBytes = new TextEncoder().encode(recipient);
      const code = this.withBytes(relayBytes, (rp, rn) =>
        this.withBytes(image, (ip, iN) =>
          this.withBytes(recipientBytes, (kp, kn) => this.x.page_reseal(moment, rp, rn, ip, iN, kp, kn))));
      return this.sealed(code);
    });
  }
}
