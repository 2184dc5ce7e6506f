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
    core.letter = null;     // the letter's file (a Blob) or bytes, read again after a trap
    core.reading = null;    // the readFile under way: another read, or forget, ends it
    core.defaults = Object.freeze(core.outcome(core.x.page_default_relays()).relays);
    core.maxAnswerBytes = core.x.page_answer_max_bytes();
    core.maxFileBytes = core.x.page_file_max_bytes();
    return core;
  }

  // After a trap the module's state cannot be trusted: a fresh instance
  // takes its place, with the time chain and the letter it had (read
  // again: what was opened of it, or a relay's signature, is asked anew).
  async renew() {
    if (!this.broken) return;
    this.x = await instantiate(this.module);
    this.broken = false;
    this.reading = null;
    this.setChain(this.chainJson);
    if (this.letter instanceof Blob) await this.readFile(this.letter);
    else if (this.letter) this.read(this.letter);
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

  // The largest file the core takes as a letter, in bytes.
  fileMaxBytes() {
    return this.maxFileBytes;
  }

  // Copies bytes into a block of the module's, which the caller frees
  // (freeBlocks): {pointer, length}.
  copyIn(bytes) {
    const pointer = this.x.page_alloc(bytes.length);
    new Uint8Array(this.x.memory.buffer, pointer, bytes.length).set(bytes);
    return { pointer, length: bytes.length };
  }

  freeBlocks(blocks) {
    if (this.broken) return;
    for (const block of blocks) {
      new Uint8Array(this.x.memory.buffer, block.pointer, block.length).fill(0);
      this.x.page_free(block.pointer);
    }
  }

  // The letter an open gave: its words, and for a letter with files the
  // archive (the innermost plain text, a ZIP) as one Blob, each file's
  // place in it and its first bytes. The Blob is the page's one copy of
  // the files (their views are its slices); the core's is wiped at once.
  takeLetter(opened) {
    if (!opened.ok) return { letter: null, archive: null, entries: [] };
    if (!opened.files) return { letter: this.takeOut(), archive: null, entries: [] };
    const view = new Uint8Array(this.x.memory.buffer, this.x.page_out(), this.x.page_out_length());
    const archive = new Blob([view], { type: "application/zip" });
    const [wordsStart, wordsLength] = opened.words;
    const letter = view.slice(wordsStart, wordsStart + wordsLength);
    const entries = opened.entries.map((e) => ({
      name: e.name,
      start: e.bytes[0],
      length: e.bytes[1],
      head: view.slice(e.bytes[0], e.bytes[0] + Math.min(e.bytes[1], 64)),
    }));
    this.x.page_wipe_out();
    return { letter, archive, entries };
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
    this.reading = null;
    this.letter = bytes;
    return this.call(() => this.outcome(this.withBytes(bytes, (p, n) => this.x.page_read(p, n))));
  }

  // As read, for a file (a File or Blob) read straight into the core's
  // block for the letter, in the pieces the browser gives: the page keeps
  // the file, never a copy of its bytes, and the core holds one. Null when
  // another letter (or none) took its place meanwhile; a file that does
  // not read whole throws the browser's error.
  async readFile(file) {
    const token = {};
    this.reading = token;
    this.letter = file;
    const pointer = this.call(() => this.x.page_letter_block(file.size));
    if (!pointer) return this.read(new Uint8Array(0));
    const reader = file.stream().getReader();
    let at = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (this.reading !== token) {
        reader.cancel();
        return null;
      }
      if (done) break;
      if (at + value.length > file.size) throw new DOMException("the file grew while it was read", "NotReadableError");
      new Uint8Array(this.x.memory.buffer, pointer + at, value.length).set(value);
      at += value.length;
    }
    this.reading = null;
    if (at !== file.size) throw new DOMException("the file shrank while it was read", "NotReadableError");
    return this.call(() => this.outcome(this.x.page_read_block()));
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
  // holds beside its words, 0 for none), archive (a Blob of the letter's
  // ZIP) and entries ([{name, start, length, head}]) for a letter with files}
  open(passwordBytes, withPassword) {
    return this.call(() => {
      const opened = this.outcome(this.withBytes(passwordBytes, (p, n) => this.x.page_open(p, n, withPassword ? 1 : 0)));
      return { ...opened, ...this.takeLetter(opened), password: Boolean(opened.password), files: opened.files || 0 };
    });
  }

  // Opens the letter read last with a recovery key file's bytes, asking no
  // relay: as open, and {recipient (the key that opened it), line (of a
  // file that is no key file)}.
  openWithKey(keyFile) {
    return this.call(() => {
      const opened = this.outcome(this.withBytes(keyFile, (p, n) => this.x.page_open_with_key(p, n)));
      return { ...opened, ...this.takeLetter(opened), password: Boolean(opened.password), line: opened.line || 0,
               files: opened.files || 0 };
    });
  }

  // The letter read last, and what was opened of it, leaves the core.
  forget() {
    this.letter = null;
    this.reading = null;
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
    if (!sealed.ok) return { ok: false, cause: sealed.cause, file: sealed.file, name: sealed.name };
    const file = this.takeOut();
    const ageFile = file.slice(sealed.age_start, sealed.age_start + sealed.age_length);
    return { ok: true, round: sealed.round, opens: sealed.opens, exe: sealed.exe, file, ageFile, recipient: sealed.recovery_recipient || null };
  }

  // `recipient`: the age1… key a stanza beside the lock is for (as newKey
  // made it or the sealer pasted it), or "" for none. `files`: what
  // filesIn gave, or none. Not ok for files the core refuses: {cause
  // ("bad-name", "same-name", "too-many-files", "too-large", "bad-time"),
  // file (its index), name (why its name is refused)}.
  seal({ letter, password, moment, relays, image, recipient = "", files = [] }) {
    return this.call(() => {
      const relayBytes = new TextEncoder().encode(relays.join("\n"));
      const recipientBytes = new TextEncoder().encode(recipient);
      const table = new Float64Array(files.length * 5);
      files.forEach((f, i) => table.set([f.name.pointer, f.name.length, f.bytes.pointer, f.bytes.length, f.modified], i * 5));
      const tableBytes = new Uint8Array(table.buffer);
      const code = this.withBytes(letter, (lp, ln) =>
        this.withBytes(password, (pp, pn) =>
          this.withBytes(relayBytes, (rp, rn) =>
            this.withBytes(image, (ip, iN) =>
              this.withBytes(recipientBytes, (kp, kn) =>
                this.withBytes(tableBytes, (tp) => this.x.page_seal(lp, ln, pp, pn, moment, rp, rn, ip, iN, kp, kn, tp, files.length)))))));
      return this.sealed(code);
    });
  }

  // Each file to seal copied into the module, one at a time, so that the
  // page holds no more than one file's bytes of its own besides: `files`
  // [{name, blob (a File), modified (seconds on the sealer's clock)}].
  // The blocks go with freeFiles.
  async filesIn(files) {
    const copied = [];
    try {
      for (const f of files) {
        const bytes = new Uint8Array(await f.blob.arrayBuffer());
        try {
          const entry = { name: null, bytes: null, modified: f.modified };
          copied.push(entry);
          entry.name = this.call(() => this.copyIn(new TextEncoder().encode(f.name)));
          entry.bytes = this.call(() => this.copyIn(bytes));
        } finally {
          bytes.fill(0);
        }
      }
    } catch (e) {
      this.freeFiles(copied);
      throw e;
    }
    return copied;
  }

  freeFiles(copied) {
    this.freeBlocks(copied.flatMap((f) => [f.name, f.bytes].filter((b) => b !== null)));
  }

  // The files a letter is to carry, judged by the core before any is read:
  // `names` (texts), `total` the bytes of the words and files together.
  // {ok, maxFiles, maxBytes, problems: [{file (-1: all of them), cause,
  // same_as}]}.
  checkFiles(names, total) {
    return this.call(() => {
      const encoded = names.map((n) => new TextEncoder().encode(n));
      const joined = new Uint8Array(encoded.reduce((sum, e) => sum + e.length, 0));
      let at = 0;
      for (const e of encoded) {
        joined.set(e, at);
        at += e.length;
      }
      const lengths = new Uint8Array(new Int32Array(encoded.map((e) => e.length)).buffer);
      const checked = this.outcome(this.withBytes(joined, (np) =>
        this.withBytes(lengths, (lp) => this.x.page_check_files(np, lp, names.length, total))));
      return { ok: checked.ok, maxFiles: checked.max_files, maxBytes: checked.max_bytes, problems: checked.problems || [] };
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
