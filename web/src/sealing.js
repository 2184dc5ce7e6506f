// Sealing a letter: the form's checks, the network's "now" for the
// warnings (never the device's clock), and the core's seal. The state of
// the panel is one object that main.js renders.

import { CoreTrap } from "./core.js";
import { nextPaint } from "./dom.js";
import { parseLocalInput } from "./moments.js";
import { askRelays, uniqueRelays } from "./relays.js";

const LETTER_MAX_BYTES = 16 * 1024 * 1024;

export class Sealer {
  constructor({ core, sources, viewerImage, onChange, askImpl = askRelays }) {
    this.core = core;
    this.sources = sources;
    this.viewerImage = viewerImage;  // null when the page carries no viewer
    this.onChange = onChange;
    this.ask = askImpl;
    this.network = { state: "unknown" };  // unknown | asking | known (time, at) | none
    this.result = null;                    // {state: "sealing" | "done" | "problem", ...}
  }

  changed() {
    this.onChange();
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
  // tooFar, passwordMismatch, letterBytes, problems: [...keys that block
  // sealing]}. How far ahead a letter may open is the core's rule, the
  // builder's and the command line's: beyond 3 years the person confirms,
  // beyond 10 it is refused. It counts from the network's time, or without
  // one from this device's clock, as the builder's and the command line's
  // count from their computer's: a sealing rule only; opening never asks
  // the device's clock.
  check(form) {
    const moment = parseLocalInput(form.moment);
    const now = this.now();
    const past = moment.seconds !== undefined && now !== null && moment.seconds <= now;
    const horizon = moment.seconds !== undefined ? this.core.horizon(moment.seconds, now ?? Date.now() / 1000) : "near";
    const far = horizon === "far";
    const tooFar = horizon === "too-far";
    const encoded = new TextEncoder().encode(form.letter);
    const letterBytes = encoded.length;
    encoded.fill(0);  // measured on every keystroke: no copy of the letter lingers
    const problems = [];
    if (moment.problem) problems.push(`seal.moment.${moment.problem}`);
    if (far && !form.farAck) problems.push("seal.moment.far");
    if (tooFar) problems.push("seal.moment.tooFar");
    if (form.password !== form.password2) problems.push("seal.password.mismatch");
    if (letterBytes > LETTER_MAX_BYTES) problems.push("seal.problem.letter-too-long");
    if (!form.exe && !form.age) problems.push("seal.output.none");
    const sources = this.sources();
    if (sources.custom && sources.relays.length === 0) problems.push("seal.problem.no-relay");
    return { moment, past, far, tooFar, letterBytes, problems };
  }

  // Seals, after a frame so "sealing" shows before scrypt holds the thread.
  async seal(form) {
    const checked = this.check(form);
    if (checked.problems.length > 0) return;
    this.result = { state: "sealing" };
    this.changed();
    await nextPaint();
    await this.core.renew();
    const letter = new TextEncoder().encode(form.letter);
    const password = new TextEncoder().encode(form.password);
    let sealed;
    try {
      sealed = this.core.seal({
        letter,
        password,
        moment: checked.moment.seconds,
        relays: this.relays(),
        image: form.exe && this.viewerImage ? this.viewerImage : null,
      });
    } catch (e) {
      if (!(e instanceof CoreTrap)) throw e;
      sealed = { ok: false, cause: "memory" };
    } finally {
      letter.fill(0);
      password.fill(0);
    }
    if (!sealed.ok) {
      this.result = { state: "problem", cause: sealed.cause };
    } else {
      this.result = {
        state: "done",
        round: sealed.round,
        opens: sealed.opens,
        exe: form.exe && sealed.exe ? sealed.file : null,
        age: form.age ? sealed.ageFile : null,
      };
    }
    this.changed();
  }
}
