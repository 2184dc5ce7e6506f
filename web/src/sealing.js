// Sealing a letter: the form's checks, the network's "now" for the
// warnings (never the device's clock), the recovery key, and the core's
// seal; and sealing again a letter its recovery key opened. The state of
// each is one object that main.js renders. The core keeps nothing between
// seals: each seal is given the recovery key it names.

import { CoreTrap } from "./core.js";
import { nextPaint } from "./dom.js";
import { deviceClockStamp, parseLocalInput } from "./moments.js";
import { askRelays, uniqueRelays } from "./relays.js";

const LETTER_MAX_BYTES = 16 * 1024 * 1024;

// The recovery key a form names: `choice` "none", "new" (made when
// sealing), "mine" (`recipient` pasted) or, resealing, "same" (the key that
// opened the letter). {withKey, problem (a key of the page's words),
// recipient (a pasted one, as the core reads it)}; the core reads a pasted
// recipient and says what is wrong with it.
export function checkKey(core, choice, recipient) {
  if (choice !== "mine") return { withKey: choice !== "none", problem: null, recipient: null, cause: null };
  const checked = core.checkRecipient(recipient);
  return checked.ok ? { withKey: true, problem: null, recipient: checked.recipient, cause: null }
    : { withKey: true, problem: `seal.key.${checked.cause}`, recipient: null, cause: checked.cause };
}

// The moment typed, and how far ahead it lies by the core's horizon rule,
// counted from `now` (the network's time) or, without one, the device's
// clock: {moment, past, far, beyond (past 10 years, with a key), tooFar
// (refused), warning}. `warning` names the warning a far moment shows
// (beyond 3 years, beyond 3 with a recovery key, beyond 10 with one): each
// is a warning of its own, and a consent given to one is no consent to
// another.
function checkMoment(core, value, now, withKey) {
  const moment = parseLocalInput(value);
  const past = moment.seconds !== undefined && now !== null && moment.seconds <= now;
  const horizon = moment.seconds !== undefined ? core.horizon(moment.seconds, now ?? Date.now() / 1000, withKey) : "near";
  const far = horizon === "far" || horizon === "beyond";
  const beyond = horizon === "beyond";
  let warning = null;
  if (beyond) warning = "seal.moment.beyond";
  else if (far) warning = withKey ? "seal.moment.far.key" : "seal.moment.far";
  return { moment, past, far, beyond, tooFar: horizon === "too-far", warning };
}

// The problems of the moment and the key, in the order the form shows them.
// `farAck` is the warning the person consented to, or null.
function momentAndKeyProblems(when, farAck, key) {
  const problems = [];
  if (when.moment.problem) problems.push(`seal.moment.${when.moment.problem}`);
  if (when.warning && farAck !== when.warning) problems.push("seal.moment.far");
  if (when.tooFar) problems.push("seal.moment.tooFar");
  if (key.problem) problems.push(key.problem);
  return problems;
}

// The recovery key a seal names, made or taken just before it: {ok, cause,
// recipient (age1…, or "" for none or, resealing, the key that opened the
// letter), key ({file, name}: a new key's file, the secret)}. A new key's
// file is written by the core, in the page's language `lang`, with the
// device's clock.
function keyForSeal(core, choice, recipient, lang) {
  if (choice === "mine") return { ok: true, recipient, key: null };
  if (choice !== "new") return { ok: true, recipient: "", key: null };
  const made = core.newKey(deviceClockStamp(), lang);
  if (!made.ok) return { ok: false, cause: made.cause };
  return { ok: true, recipient: made.recipient, key: { file: made.file, name: made.fileName, saved: false } };
}

// A result's new key file is the secret: wiped when the result goes.
function wipeResult(result) {
  if (result && result.key) result.key.file.fill(0);
}

// What the sealing form and the reseal form share: the result on show, and
// the care a new key's file needs. The page offers it once; until it is
// saved, sealing again (which replaces it) first warns, as does saving the
// letter without it, and leaving the page asks (main.js).
class Sealing {
  constructor(onChange) {
    this.onChange = onChange;
    this.result = null;  // {state: "sealing" | "done" | "problem", ...}
  }

  changed() {
    this.onChange();
  }

  // True while a new key no file holds yet is on offer.
  holdsUnsavedKey() {
    return Boolean(this.result && this.result.state === "done" && this.result.key && !this.result.key.saved);
  }

  keySaved() {
    if (!this.result || !this.result.key) return;
    this.result.key.saved = true;
    this.result.letterWithoutKey = false;
    this.result.lossWarned = false;
    this.changed();
  }

  // A letter's file was saved: while its key is not, the page says so.
  letterSaved() {
    if (!this.holdsUnsavedKey()) return;
    this.result.letterWithoutKey = true;
    this.changed();
  }

  // Before something that drops the result on show (`reason`: "again",
  // sealing again; "leave", another letter): true when it may go on. A new
  // key not saved is warned of once; the next try goes on.
  mayDropResult(reason) {
    if (!this.holdsUnsavedKey() || this.result.lossWarned) return true;
    this.result.lossWarned = reason;
    this.changed();
    return false;
  }

  // The result of a seal: the files, and the new key first when one was made.
  finish(sealed, key, { exe, age }) {
    // A new key no letter names is never offered.
    if (!sealed.ok && key && key.key) key.key.file.fill(0);
    this.result = !sealed.ok ? { state: "problem", cause: sealed.cause, fileName: sealed.fileName, name: sealed.name, reason: sealed.reason } : {
      state: "done",
      round: sealed.round,
      opens: sealed.opens,
      exe: exe && sealed.exe ? sealed.file : null,
      age: age ? sealed.ageFile : null,
      recipient: sealed.recipient,
      key: key.key,
    };
    this.changed();
  }

  // "Sealing" on show, after a frame so it paints before scrypt holds the
  // thread; false when a new key not saved holds it back.
  async begin() {
    if (!this.mayDropResult("again")) return false;
    wipeResult(this.result);
    this.result = { state: "sealing" };
    this.changed();
    await nextPaint();
    return true;
  }
}

export class Sealer extends Sealing {
  constructor({ core, sources, viewerImage, onChange, askImpl = askRelays }) {
    super(onChange);
    this.core = core;
    this.sources = sources;
    this.viewerImage = viewerImage;  // null when the page carries no viewer
    this.ask = askImpl;
    this.network = { state: "unknown" };  // unknown | asking | known (time, at) | none
    // The files to seal beside the letter, in order: {blob (a File), name,
    // size, modified (seconds on the sealer's clock)}.
    this.files = [];
    this.filesChecked = { key: null, checked: null };
  }

  // Files chosen or dropped, after those already there.
  addFiles(list) {
    for (const file of list) {
      // When it last changed, on this device's clock, as an unzip shows it.
      const modified = file.lastModified ? Math.floor(file.lastModified / 1000) - new Date(file.lastModified).getTimezoneOffset() * 60 : 0;
      this.files.push({ blob: file, name: file.name, size: file.size, modified });
    }
    this.changed();
  }

  removeFile(index) {
    this.files.splice(index, 1);
    this.changed();
  }

  // The files judged by the core (names, count, the words and files
  // together), asked again only when they or the words' length change.
  checkFiles(letterBytes) {
    const names = this.files.map((f) => f.name);
    const total = letterBytes + this.files.reduce((sum, f) => sum + f.size, 0);
    const key = JSON.stringify([names, total]);
    if (this.filesChecked.key !== key) this.filesChecked = { key, checked: { ...this.core.checkFiles(names, total), total } };
    return this.filesChecked.checked;
  }

  // The time chain's newest verified round, once per visit to the panel.
  async measureNow() {
    if (this.network.state === "asking" || this.network.state === "known") return;
    this.network = { state: "asking" };
    this.changed();
    let result;
    try {
      result = await this.ask({ core: this.core, relays: this.relays(), which: "time-latest" });
    } catch {
      result = { good: null };
    }
    this.network = result.good ? { state: "known", time: result.good.time, at: performance.now() } : { state: "none" };
    this.changed();
  }

  // The relays of the time chain: a chain of one's own has only the relays
  // given; quicknet keeps the public ones after those.
  relays() {
    const sources = this.sources();
    return sources.custom ? sources.relays : uniqueRelays(sources.relays, this.core.defaultRelays());
  }

  // The time sources changed: the network's "now" is asked again.
  forgetNetwork() {
    this.network = { state: "unknown" };
  }

  now() {
    return this.network.state === "known" ? this.network.time + (performance.now() - this.network.at) / 1000 : null;
  }

  // What the form says now: {moment: {seconds} | {problem}, past, far,
  // beyond, tooFar, warning, withKey, recipient, letterBytes, problems:
  // [...keys that block sealing]}. How far ahead a letter may open is the
  // core's rule, the builder's and the command line's: beyond 3 years the
  // person confirms, beyond 10 it is refused, unless the letter names a
  // recovery key, which opens it whether drand still runs or not: then the
  // person confirms that too. It counts from the network's time, or
  // without one from this device's clock, as the builder's and the command
  // line's count from their computer's: a sealing rule only; opening never
  // asks the device's clock.
  check(form) {
    const key = checkKey(this.core, form.key, form.recipient);
    const when = checkMoment(this.core, form.moment, this.now(), key.withKey);
    const encoded = new TextEncoder().encode(form.letter);
    const letterBytes = encoded.length;
    encoded.fill(0);  // measured on every keystroke: no copy of the letter lingers
    const problems = momentAndKeyProblems(when, form.farAck, key);
    if (form.password !== form.password2) problems.push("seal.password.mismatch");
    if (letterBytes > LETTER_MAX_BYTES) problems.push("seal.problem.letter-too-long");
    const files = this.checkFiles(letterBytes);
    for (const p of files.problems) {
      if (p.file < 0) problems.push(`seal.files.${p.cause}`);
    }
    if (files.problems.some((p) => p.file >= 0)) problems.push("seal.files.problems");
    if (!form.exe && !form.age) problems.push("seal.output.none");
    const sources = this.sources();
    if (sources.custom && sources.relays.length === 0) problems.push("seal.problem.no-relay");
    return { ...when, withKey: key.withKey, recipient: key.recipient, keyCause: key.cause, letterBytes, files, problems };
  }

  async seal(form) {
    const checked = this.check(form);
    if (checked.problems.length > 0) return;
    if (!(await this.begin())) return;
    await this.core.renew();
    const letter = new TextEncoder().encode(form.letter);
    const password = new TextEncoder().encode(form.password);
    let sealed;
    let key = { ok: true, key: null };
    let files = [];
    // The names the files had when sealed: a refusal names the file by them.
    const names = this.files.map((f) => f.name);
    try {
      // Each file's bytes go into the core before any key is made, so a
      // file that cannot be read makes no key.
      files = await this.core.filesIn(this.files);
      key = keyForSeal(this.core, form.key, form.recipient, form.lang);
      sealed = key.ok ? this.core.seal({
        letter,
        password,
        moment: checked.moment.seconds,
        relays: this.relays(),
        image: form.exe && this.viewerImage ? this.viewerImage : null,
        recipient: key.recipient,
        files,
      }) : { ok: false, cause: key.cause };
    } catch (e) {
      if (e instanceof CoreTrap) sealed = { ok: false, cause: "memory" };
      else if (e instanceof DOMException) sealed = { ok: false, cause: "unreadable-file", reason: e.message };
      else throw e;
    } finally {
      letter.fill(0);
      password.fill(0);
      this.core.freeFiles(files);
    }
    if (!sealed.ok && sealed.file >= 0) sealed.fileName = names[sealed.file];
    this.finish(sealed, key, { exe: form.exe, age: form.age });
  }
}

// Sealing again, to a new moment, the letter its recovery key opened: the
// same letter (its password layer, when it has one, carried over as it
// is: no password is asked), on what the core says the letter keeps (its
// chain and relays, the relays under "time sources" first, and the key that
// opened it unless another is chosen). `opener` gives the network's time it
// last measured; `sources` the time sources.
export class Resealer extends Sealing {
  constructor({ core, opener, sources, viewerImage, onChange }) {
    super(onChange);
    this.core = core;
    this.opener = opener;
    this.sources = sources;
    this.viewerImage = viewerImage;
    this.clear();
  }

  // A new letter, or none: the form starts afresh and a new key made for
  // the last one goes.
  clear() {
    wipeResult(this.result);
    this.form = { moment: "", farAck: null, key: "same", recipient: "" };
    this.result = null;
  }

  update(values) {
    this.form = { ...this.form, ...values };
  }

  now() {
    return this.opener.networkNow();
  }

  // What the letter keeps unless told otherwise, by the core: {ok, cause,
  // chain, period, quicknet, relays, recipient}.
  defaults() {
    return this.core.resealDefaults(this.sources().relays);
  }

  // {moment, past, far, beyond, tooFar, warning, recipient, problems}, as
  // the sealing form's.
  check() {
    const key = checkKey(this.core, this.form.key, this.form.recipient);
    const when = checkMoment(this.core, this.form.moment, this.now(), key.withKey);
    const problems = momentAndKeyProblems(when, this.form.farAck, key);
    const defaults = this.defaults();
    if (!defaults.ok) problems.push(`seal.problem.${defaults.cause}`);
    return { ...when, withKey: true, recipient: key.recipient, keyCause: key.cause, problems };
  }

  async reseal(lang) {
    const checked = this.check();
    if (checked.problems.length > 0) return;
    if (!(await this.begin())) return;
    let sealed;
    let key = { ok: true, key: null };
    try {
      key = keyForSeal(this.core, this.form.key, this.form.recipient, lang);
      sealed = key.ok ? this.core.reseal({
        moment: checked.moment.seconds,
        relays: this.sources().relays,
        image: this.viewerImage,
        recipient: key.recipient,
      }) : { ok: false, cause: key.cause };
    } catch (e) {
      if (!(e instanceof CoreTrap)) throw e;
      sealed = { ok: false, cause: "memory" };
    }
    this.finish(sealed, key, { exe: true, age: true });
  }
}
