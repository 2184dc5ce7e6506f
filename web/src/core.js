// The bridge to the WebAssembly core (web/core/page_core.cpp): bytes in,
// JSON and bytes out. Every decision about a letter is the core's; this
// file only copies bytes across and names the results.

export const OPEN = Object.freeze({
  opened: 0,
  needsPassword: 1,
  wrongPassword: 2,
  damaged: 3,
  tooMuchMemory: 4,
  notYet: 5,
  notTheKey: 6,
  notKeyFile: 7,
});

// The causes page_set_recipient gives for a pasted recipient, in its order.
const RECIPIENT_PROBLEMS = ["none", "empty", "bad-checksum", "small-order", "secret-key", "not-recipient"];

export const CLASSIC = Object.freeze({ noTime: 0, tooEarly: 1, due: 2 });

// The beacons a relay is asked for: the letter's round, the newest round
// of the letter's chain, the newest round of the time chain.
const BEACONS = Object.freeze({ letter: 0, "letter-latest": 1, "time-latest": 2 });
// The verdicts of page_relay_verdict, in the order of the core's RelayVerdict.
const VERDICTS = ["beacon", "not-yet", "unverified", "no-answer"];

// The causes page_set_chain gives for a chain info it cannot take, in the
// order of the core's ChainInfoProblem.
const CHAIN_PROBLEMS = ["none", "not-json", "other-scheme", "bad-public-key", "bad-period", "bad-genesis", "bad-hash",
  "bad-group-hash", "bad-beacon-id", "hash-not-of-values"];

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
    core.x.page_default_relays();
    core.defaults = Object.freeze(core.info().relays);
    core.maxAnswerBytes = core.x.page_answer_max_bytes();
    return core;
  }

  // After a trap the module's state cannot be trusted: a fresh instance
  // takes its place, with the time chain it had.
  async renew() {
    if (!this.broken) return;
    this.x = await instantiate(this.module);
    this.broken = false;
    this.setChain(this.chainJson);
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

  // The out buffer, copied; the core's copy is wiped at once.
  takeOut() {
    const bytes = new Uint8Array(this.x.memory.buffer, this.x.page_out(), this.x.page_out_length()).slice();
    this.x.page_wipe_out();
    return bytes;
  }

  // What a file is: {kind: "strong" | "age" | "classic" | "damaged" | "none", ...}.
  read(bytes) {
    return this.call(() => {
      this.withBytes(bytes, (p, n) => this.x.page_read(p, n));
      return this.info();
    });
  }

  // The time chain: drand /info JSON text, or "" for quicknet.
  // {ok, problem, chain: {chain, genesis, period}}
  setChain(json) {
    this.chainJson = json || "";
    return this.call(() => {
      const bytes = new TextEncoder().encode(json || "");
      const code = this.withBytes(bytes, (p, n) => this.x.page_set_chain(p, n));
      return { ok: code === 0, problem: CHAIN_PROBLEMS[code] || "not-json", chain: code === 0 ? this.info() : null };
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
      const found = this.withBytes(new TextEncoder().encode(relay), (p, n) => this.x.page_relay_url(p, n, BEACONS[which]));
      return found === 1 ? this.info().url : null;
    });
  }

  // How far ahead `moment` lies from `now` (seconds), for a letter with a
  // recovery key or without: "near", "far" (a warning), "too-far"
  // (refused) or "beyond" (past the limit, allowed with the key after a
  // warning), by the core's one rule.
  horizon(moment, now, withKey = false) {
    return this.call(() => ["near", "far", "too-far", "beyond"][this.x.page_horizon(moment, now, withKey ? 1 : 0)] || "too-far");
  }

  // A relay's answer (status 0: none) judged, and added to `tally` (0 at
  // first): {tally, answer: "beacon" | "not-yet" | "no-chain" |
  // "bad-beacon" | "no-answer", beacon: {round, time} | null}.
  relayAnswer(status, body, which, tally) {
    return this.call(() => {
      const next = this.withBytes(body, (p, n) => this.x.page_relay_answer(status, p, n, BEACONS[which], tally));
      const info = this.info();
      return { tally: next, answer: info.answer, beacon: info.answer === "beacon" ? { round: info.round, time: info.time } : null };
    });
  }

  // How long relay `asked` of `count` may take, `elapsedMs` after the
  // asking began; 0 when the asking is over.
  relayTurn(tally, asked, count, elapsedMs) {
    return this.call(() => this.x.page_relay_turn(tally, asked, count, elapsedMs) >>> 0);
  }

  // What the answers add up to: "beacon" | "not-yet" | "unverified" | "no-answer".
  relayVerdict(tally) {
    return VERDICTS[this.call(() => this.x.page_relay_verdict(tally))];
  }

  classicState() {
    return this.call(() => this.x.page_classic_state());
  }

  // {code, letter (bytes, when opened), password (an age file's layer seen)}
  open(passwordBytes, withPassword) {
    return this.call(() => {
      const code = this.withBytes(passwordBytes, (p, n) => this.x.page_open(p, n, withPassword ? 1 : 0));
      const info = this.info();
      return { code, letter: code === OPEN.opened ? this.takeOut() : null, password: Boolean(info.password) };
    });
  }

  // Opens the letter read last with a recovery key file's bytes, asking no
  // relay: {code, letter (when opened), password, cause and line (a file
  // that is no key file), recipient (the key that opened it)}.
  openWithKey(keyFile) {
    return this.call(() => {
      const code = this.withBytes(keyFile, (p, n) => this.x.page_open_with_key(p, n));
      const info = this.info();
      return {
        code,
        letter: code === OPEN.opened ? this.takeOut() : null,
        password: Boolean(info.password),
        cause: info.cause || null,
        line: info.line || 0,
        recipient: info.recipient || null,
      };
    });
  }

  // The letter read last, and what was opened of it, leaves the core.
  forget() {
    if (!this.broken) this.call(() => this.x.page_forget());
  }

  // A pasted recipient checked, and kept for the next seal that names a
  // key: {ok, cause, recipient}.
  setRecipient(text) {
    return this.call(() => {
      const code = this.withBytes(new TextEncoder().encode(text), (p, n) => this.x.page_set_recipient(p, n));
      return { ok: code === 0, cause: RECIPIENT_PROBLEMS[code] || "not-recipient", recipient: code === 0 ? this.info().recipient : null };
    });
  }

  // A new recovery key, kept for the next seal that names a key: {ok,
  // cause, recipient, file (the identity file's bytes, `comments` its
  // first lines)}.
  newKey(comments) {
    return this.call(() => {
      const code = this.withBytes(new TextEncoder().encode(comments.join("\n")), (p, n) => this.x.page_new_key(p, n));
      const info = this.info();
      if (code !== 0) return { ok: false, cause: info.cause };
      return { ok: true, recipient: info.recipient, file: this.takeOut() };
    });
  }

  // What page_seal and page_reseal gave: {ok, cause, round, opens, file,
  // ageFile, exe, recipient}.
  sealed(code) {
    const info = this.info();
    if (code !== 0) return { ok: false, cause: info.cause };
    const file = this.takeOut();
    const ageFile = file.slice(info.age_start, info.age_start + info.age_length);
    return { ok: true, round: info.round, opens: info.opens, exe: info.exe, file, ageFile, recipient: info.recovery_recipient || null };
  }

  // `withKey`: beside the lock, a stanza for the key newKey made or
  // setRecipient took.
  seal({ letter, password, moment, relays, image, withKey = false }) {
    return this.call(() => {
      const relayBytes = new TextEncoder().encode(relays.join("\n"));
      const code = this.withBytes(letter, (lp, ln) =>
        this.withBytes(password, (pp, pn) =>
          this.withBytes(relayBytes, (rp, rn) =>
            this.withBytes(image, (ip, iN) => this.x.page_seal(lp, ln, pp, pn, moment, rp, rn, ip, iN, withKey ? 1 : 0)))));
      return this.sealed(code);
    });
  }

  // The letter openWithKey opened, sealed again to `moment` on its own
  // chain: `newKey` false names the key that opened it, true the key
  // newKey made or setRecipient took.
  reseal({ moment, relays, image, newKey = false }) {
    return this.call(() => {
      const relayBytes = new TextEncoder().encode(relays.join("\n"));
      const code = this.withBytes(relayBytes, (rp, rn) =>
        this.withBytes(image, (ip, iN) => this.x.page_reseal(moment, rp, rn, ip, iN, newKey ? 1 : 0)));
      return this.sealed(code);
    });
  }
}
