// The page: loads the core, wires the controls, and renders the opening
// states (one view each) and the sealing panel.

import { Core } from "./core.js";
import { download, formatSize, h, replaceChildren } from "./dom.js";
import { browserPlays, downloadBlob, ShownFiles, showingOf } from "./files.js";
import { LANGUAGES, translator } from "./i18n.js";
import { LATEST_INPUT, formatGmt8, formatMoment, formatSpan, ownTimeZone, toLocalInput } from "./moments.js";
import { Opener } from "./opening.js";
import { parseRelayLines } from "./relays.js";
import { Resealer, Sealer } from "./sealing.js";

const $ = (id) => document.getElementById(id);
const CLASSIC_TIME_SERVER = "example.com";

// Everything the page holds between events, in one place: the language
// and its words, the core and the two panels' states, the time sources as
// last read, and what the open view shows now.
const page = {
  lang: "zh",
  t: translator("zh"),
  core: null,
  opener: null,
  sealer: null,
  resealer: null,
  sources: { relays: [], bad: [], custom: false, chain: null, chainProblem: null },
  // The too-early view on show (see tooEarlyKey) and its countdown's timer.
  shownTooEarly: null,
  countdownTimer: null,
  // A secret key pasted into a chooser's field was cleared, by prefix.
  secretCleared: {},
  // The blob URLs of a letter's photos and players on show.
  shownFiles: new ShownFiles(),
};

function t(key, values) {
  return page.t(key, values);
}

// ---- language ----

function chooseLanguage(next) {
  page.lang = LANGUAGES.includes(next) ? next : "zh";
  page.t = translator(page.lang);
  document.documentElement.lang = page.lang === "zh" ? "zh-CN" : "en";
  try {
    localStorage.setItem("vesperin-lang", page.lang);
  } catch {
    // file:// pages in some browsers have no storage; the choice then lasts the visit
  }
  for (const element of document.querySelectorAll("[data-t]")) element.textContent = t(element.dataset.t);
  for (const element of document.querySelectorAll("[data-t-placeholder]")) element.placeholder = t(element.dataset.tPlaceholder);
  $("lang").textContent = t("lang.switch");
  $("lang").setAttribute("aria-label", t("lang.switch.label"));
  document.title = t("title");
  renderAll();
}

function savedLanguage() {
  try {
    return localStorage.getItem("vesperin-lang") || "zh";
  } catch {
    return "zh";
  }
}

// ---- time sources ----

function readSources() {
  const { relays, bad } = parseRelayLines($("relays").value);
  const chainText = $("chain").value.trim();
  const set = page.core.setChain(chainText);
  const chain = set.ok ? set : page.core.setChain("");
  page.sources = {
    relays,
    bad,
    custom: set.ok && chainText !== "",
    chain: { chain: chain.chain, genesis: chain.genesis, period: chain.period },
    chainProblem: set.ok ? null : set.cause,
  };
  renderSources();
}

function sources() {
  return page.sources;
}

function renderSources() {
  const s = page.sources;
  replaceChildren($("relays-note"), s.bad.length > 0 ? t("sources.relays.bad", { list: s.bad.join(", ") }) : "");
  let chainNote = "";
  if (s.chainProblem) chainNote = t("sources.chain.bad", { problem: t(`sources.chain.${s.chainProblem}`) });
  else if (s.custom) chainNote = t("sources.chain.ok", { hash: s.chain.chain, period: s.chain.period });
  $("chain-note").textContent = chainNote;
  $("chain-note").className = s.chainProblem ? "note problem" : "note";
  // The core's own list: the page carries none.
  $("defaults-note").textContent = t("sources.defaults", { list: page.core.defaultRelays().join(", ") });
}

function sourcesChanged() {
  readSources();
  page.sealer.forgetNetwork();
  if (!$("panel-seal").hidden) page.sealer.measureNow();
  page.opener.sourcesChanged();
  renderSeal();
}

// ---- opening: one view per state of the opener ----

function causeList(causes) {
  const size = formatSize(page.core.answerMaxBytes(), page.lang);
  return h("ul", { className: "causes" },
    causes.map((c) => h("li", {}, h("span", { className: "relay" }, c.relay), " — ",
      t(`relay.${c.cause}`, { status: c.status, size }))));
}

function whenBlock(opens) {
  const zone = ownTimeZone();
  return [
    h("p", { className: "when" }, t("state.tooEarly.when", { local: formatMoment(opens, page.lang) }),
      zone ? t("state.tooEarly.zone", { zone }) : ""),
    h("p", { className: "when-gmt8" }, t("state.tooEarly.gmt8", { gmt8: formatGmt8(opens, page.lang) })),
  ];
}

function renderCountdown(state) {
  const element = $("countdown");
  if (!element) return;
  const remaining = state.remaining();
  element.textContent = remaining === null ? t("state.tooEarly.remaining.unknown")
    : `${t("state.tooEarly.remaining")} ${formatSpan(remaining, t)}`;
}

// What a too-early view shows; a new state that shows the same keeps the
// view, so a reader is not told it again each time the page looks.
function tooEarlyKey(state) {
  if (state.name !== "too-early") return null;
  return `${page.lang} ${state.kind} ${state.opens} ${state.trouble} ${state.keyProblem ? state.keyProblem.attempt : 0}`;
}

// A bare age file made by other tools may hold other stanzas beside its
// time lock: each opens the letter without waiting, for whoever holds its
// key or password, and the page says so rather than pass over them.
function othersNote() {
  const info = page.opener.info;
  const others = info && info.kind === "age" ? info.others || [] : [];
  if (others.length === 0) return null;
  const list = others.map((o) => `${o.count} × ${o.type}`).join(", ");
  return h("p", { className: "note problem", id: "others-note" }, t("state.others", { list }));
}

// ---- the recovery key ----

// Where a recovery key may open the letter: what it is, addressed to the
// one who may hold it (the sealer, never the recipient), the way to choose
// it, and what was wrong with the last key given, while the wait goes on.
function keyBlock(state) {
  if (!state.keyMayOpen) return null;
  const recipient = page.opener.info.recovery_recipient;
  const problem = state.keyProblem;
  return h("div", { className: "key-open", id: "key-open" },
    h("p", { className: "note" }, recipient ? t("state.key.named", { recipient }) : t("state.key.stanza")),
    problem ? h("div", { className: "note problem", id: "key-problem", role: "alert" },
      h("p", { className: "key-problem-title" }, t(`state.error.title.${problem.title}`)),
      h("p", {}, t(`cause.${problem.cause}`, problem.values)),
      h("p", {}, t(state.name === "error" ? "state.error.noLetter" : "state.key.stillWaiting"))) : null,
    h("button", { type: "button", id: "choose-key", onclick: () => $("key-file").click() }, t("state.key.choose")));
}

// One recovery key chooser, for the sealing form (ids without a prefix) and
// the reseal form ("reseal-"): a radio for each of `choices`, the field for
// a pasted public key, and the line that says what the choice means.
// `changed` runs on any change. A secret key pasted into the field is
// named and cleared from it at once (the core says what it is), so a
// secret never stays on show.
function keyChooser({ prefix, legend, note, choices, chosen, recipient, changed }) {
  const id = (name) => `${prefix}key-${name}`;
  const labelled = (key, values) => (values ? {} : { "data-t": key });
  const radio = (choice) => {
    const input = h("input", { id: id(choice.value), type: "radio", name: `${prefix}key`, value: choice.value, onchange: changed, oninput: changed });
    input.checked = choice.value === chosen;
    return h("p", { className: "check" }, input, " ",
      h("label", { for: id(choice.value), ...labelled(choice.label, choice.values) }, t(choice.label, choice.values)));
  };
  const field = h("input", {
    id: id("recipient"), type: "text", className: "key-text", spellcheck: "false", autocomplete: "off", autocapitalize: "off",
    placeholder: "age1…",
    oninput: () => {
      page.secretCleared[prefix] = page.core.checkRecipient(field.value).cause === "secret-key";
      if (page.secretCleared[prefix]) field.value = "";
      changed();
    },
  });
  field.value = recipient;
  return h("fieldset", { className: "outputs", id: id("choice") },
    h("legend", labelled(legend), t(legend)),
    note ? h("p", { className: "quiet small", ...labelled(note) }, t(note)) : null,
    choices.map(radio),
    h("div", { id: id("mine-row"), hidden: true },
      h("label", { for: id("recipient"), className: "field-label", ...labelled("seal.key.recipient") }, t("seal.key.recipient")),
      field),
    h("p", { id: id("info"), className: "note", "aria-live": "polite" }));
}

// The chosen key of a chooser, and its pasted recipient.
function chosenKey(prefix, choices) {
  const choice = choices.find((c) => $(`${prefix}key-${c}`).checked);
  return { key: choice, recipient: $(`${prefix}key-recipient`).value };
}

// The parts of a chooser that follow what is chosen: the field for a pasted
// key, and what the choice means or why the pasted key is none.
function renderKeyChooser(prefix, choice, checked) {
  $(`${prefix}key-mine-row`).hidden = choice !== "mine";
  const element = $(`${prefix}key-info`);
  const cleared = choice === "mine" && page.secretCleared[prefix] && $(`${prefix}key-recipient`).value === "";
  const problem = cleared ? "seal.key.secret-key" : checked.problems.find((p) => p.startsWith("seal.key."));
  element.className = problem && problem !== "seal.key.empty" ? "note problem" : "note";
  if (choice === "mine") element.textContent = problem ? t(problem) : t("seal.key.mineInfo", { recipient: checked.recipient });
  else element.textContent = choice === "new" ? t("seal.key.newInfo") : "";
}

// The "I understand" of a far moment's warning is consent to that warning
// alone: when another shows (beyond 3 years becoming beyond 10 as a key is
// added, say), it is asked again.
function renderFarAck(row, box, checked) {
  row.hidden = !checked.warning;
  if (box.dataset.warning !== (checked.warning || "")) {
    box.checked = false;
    box.dataset.warning = checked.warning || "";
  }
}

// The warning a far-ack box consents to, when it is ticked.
function farAckOf(box) {
  return box.checked && box.dataset.warning ? box.dataset.warning : null;
}

// A sealed result: the line, the new recovery key first (with the word to
// keep it, and a warning while it is not saved), then the files. `ids`
// prefixes the elements' ids ("" for the sealing panel, "reseal-" for
// resealing); `sealing` is the Sealer or Resealer the result is of.
function sealedView(result, doneKey, ids, sealing) {
  // Named by its day, or by its round where a Date cannot hold the day.
  const day = toLocalInput(result.opens).slice(0, 10).replaceAll("-", "") || `round-${result.round}`;
  const saveLetter = (bytes, name) => () => {
    download(bytes, name);
    sealing.letterSaved();
  };
  const unsaved = result.key && !result.key.saved && (result.lossWarned || result.letterWithoutKey);
  let warning = "seal.key.unsaved.letter";
  if (result.lossWarned === "leave") warning = "seal.key.unsaved.leave";
  else if (result.lossWarned) warning = "seal.key.unsaved.again";
  return [
    h("p", { className: "done", id: ids ? `${ids}done` : "seal-done" }, t(doneKey, {
      round: result.round, local: formatMoment(result.opens, page.lang), gmt8: formatGmt8(result.opens, page.lang),
    })),
    result.key ? h("div", { className: "key-offer", id: `${ids}key-offer` },
      h("p", { className: "note warn" }, t("seal.key.keep")),
      unsaved ? h("p", { className: "note problem", id: `${ids}key-unsaved`, role: "alert" }, t(warning)) : null,
      h("button", {
        type: "button",
        id: `${ids}save-key`,
        onclick: () => {
          download(result.key.file, result.key.name, "text/plain;charset=utf-8");
          sealing.keySaved();
        },
      }, t(result.key.saved ? "seal.key.saved" : "seal.key.save", { name: result.key.name }))) : null,
    result.recipient ? h("p", { className: "quiet small recipient", id: `${ids}named-recipient` }, t("seal.key.named", { recipient: result.recipient })) : null,
    h("div", { className: "row actions" },
      result.exe ? h("button", { type: "button", id: `${ids}save-exe`, onclick: saveLetter(result.exe, `vesperin-letter-${day}.exe`) },
        t("seal.save.exe", { size: formatSize(result.exe.length, page.lang) })) : null,
      result.age ? h("button", { type: "button", id: `${ids}save-age`, onclick: saveLetter(result.age, `vesperin-letter-${day}.age`) },
        t("seal.save.age", { size: formatSize(result.age.length, page.lang) })) : null),
  ];
}

// Replaces a status area's children, keeping the focus where it was (a
// button pressed in a result that is drawn again).
function replaceKeepingFocus(container, children) {
  const focused = container.contains(document.activeElement) ? document.activeElement.id : "";
  replaceChildren(container, children);
  if (focused && $(focused)) $(focused).focus();
}

// A seal refused: for files, which one and why, in the core's causes.
function sealProblemText(result) {
  const limits = page.sealer.filesChecked.checked;
  const values = limits ? { max: formatSize(limits.maxBytes, page.lang), count: limits.maxFiles } : {};
  if (result.cause === "unreadable-file") return t("seal.problem.unreadable-file", { reason: result.reason });
  if (result.cause === "too-large" || result.cause === "too-many-files") return t(`seal.files.${result.cause}`, values);
  if (result.fileName === undefined) return problemText(result.cause);
  const why = result.cause === "bad-name" ? t(`seal.file.${result.name}`) : t(`seal.file.${result.cause}.sealed`);
  return t("seal.problem.file", { name: result.fileName, why });
}

function problemText(cause) {
  const key = `seal.problem.${cause}`;
  return t(key) === key ? t("seal.problem.other", { cause }) : t(key);
}

// The moment's lines under a moment field: the reader's zone and time,
// GMT+8, the network's time, and the horizon's words. `quietWhenEmpty`:
// a field not filled in yet is no problem to name.
function momentLines(checked, now, noNetwork, quietWhenEmpty = false) {
  const zone = ownTimeZone();
  const info = [];
  if (zone) info.push(h("p", {}, t("seal.moment.zone", { zone })));
  if (checked.moment.seconds !== undefined) {
    info.push(h("p", {}, t("seal.moment.local", { local: formatMoment(checked.moment.seconds, page.lang) })));
    info.push(h("p", {}, t("seal.moment.gmt8", { gmt8: formatGmt8(checked.moment.seconds, page.lang) })));
  } else if (!(quietWhenEmpty && checked.moment.problem === "empty")) {
    info.push(h("p", { className: "note problem" }, t(`seal.moment.${checked.moment.problem}`)));
  }
  if (now !== null) info.push(h("p", { className: "quiet" }, t("seal.moment.network", { now: formatMoment(now, page.lang) })));
  else if (noNetwork) info.push(h("p", { className: "quiet" }, t("seal.moment.noNetwork")));
  if (checked.past) info.push(h("p", { className: "note warn" }, t("seal.moment.past")));
  if (checked.warning) info.push(h("p", { className: "note warn" }, t(checked.warning)));
  if (checked.tooFar) info.push(h("p", { className: "note problem" }, t("seal.moment.tooFar")));
  return info;
}

// ---- resealing: a part of the password and open views of a letter its
// recovery key opened ----

const RESEAL_KEYS = ["same", "new", "mine"];

// The reseal form: what the letter keeps (the core's defaults: its chain,
// the relays it names, the key that opened it), the new moment, and the
// one recovery key chooser.
function resealView() {
  const r = page.resealer;
  const defaults = r.defaults();
  const info = defaults.ok ? defaults : page.opener.info;
  const changed = () => {
    r.update({
      moment: $("reseal-moment").value,
      farAck: farAckOf($("reseal-far-ack")),
      ...chosenKey("reseal-", RESEAL_KEYS),
    });
    renderReseal();
  };
  const moment = h("input", { id: "reseal-moment", type: "datetime-local", min: "2000-01-01T00:00", max: LATEST_INPUT, oninput: changed, onchange: changed });
  moment.value = r.form.moment;
  const ack = h("input", { id: "reseal-far-ack", type: "checkbox", onchange: changed });
  ack.checked = Boolean(r.form.farAck);
  ack.dataset.warning = r.form.farAck || "";
  const chain = info.quicknet ? t("seal.chain.quicknet") : t("reseal.chain.other", { hash: `${info.chain.slice(0, 12)}…`, period: info.period });
  return h("section", { className: "reseal", id: "reseal" },
    h("h3", {}, t("reseal.title")),
    h("p", { className: "quiet small" }, t("reseal.intro")),
    h("p", { className: "quiet small" }, t("reseal.chain", { chain })),
    defaults.ok ? h("p", { className: "quiet small", id: "reseal-relays" }, t("reseal.relays", { relays: defaults.relays.join(", ") })) : null,
    h("form", {
      id: "reseal-form",
      novalidate: true,
      onsubmit: (event) => {
        event.preventDefault();
        r.reseal(page.lang);
      },
    },
    h("label", { for: "reseal-moment", className: "field-label" }, t("reseal.moment")),
    moment,
    h("div", { id: "reseal-moment-info", className: "moment-info" }),
    h("p", { id: "reseal-far-ack-row", className: "check", hidden: true }, ack, " ",
      h("label", { for: "reseal-far-ack" }, t("seal.moment.farAck"))),
    keyChooser({
      prefix: "reseal-",
      legend: "reseal.key",
      choices: [
        { value: "same", label: "reseal.key.same", values: { recipient: defaults.recipient || page.opener.keyRecipient } },
        { value: "new", label: "seal.key.new" },
        { value: "mine", label: "seal.key.mine" },
      ],
      chosen: r.form.key,
      recipient: r.form.recipient,
      changed,
    }),
    h("p", { id: "reseal-problems", className: "note problem", role: "alert" }),
    h("button", { id: "reseal-submit", type: "submit", className: "primary" }, t("reseal.submit"))),
    h("div", { id: "reseal-status", className: "status", "aria-live": "polite" }));
}

// The parts of the reseal form that follow what is typed.
function renderReseal() {
  const r = page.resealer;
  if (!$("reseal")) return;
  const checked = r.check();
  replaceChildren($("reseal-moment-info"), momentLines(checked, r.now(), r.now() === null, true));
  renderFarAck($("reseal-far-ack-row"), $("reseal-far-ack"), checked);
  r.update({ farAck: farAckOf($("reseal-far-ack")) });
  renderKeyChooser("reseal-", r.form.key, checked);
  $("reseal-problems").textContent = checked.problems
    .filter((p) => p !== "seal.moment.far" && p !== "seal.moment.empty" && !p.startsWith("seal.key."))
    .map((p) => t(p)).join(" ");
  $("reseal-submit").disabled = checked.problems.length > 0 || (r.result && r.result.state === "sealing");
  const result = r.result;
  const status = $("reseal-status");
  if (!result) replaceChildren(status);
  else if (result.state === "sealing") replaceChildren(status, h("p", { className: "busy" }, t("reseal.sealing")));
  else if (result.state === "problem") replaceChildren(status, h("p", { className: "note problem", role: "alert" }, problemText(result.cause)));
  else replaceKeepingFocus(status, sealedView(result, "reseal.done", "reseal-", r));
}

// Each view gives the status area's `children`, and may name what takes
// the `focus` and what runs once it is `shown`.
function tooEarlyView(state) {
  return {
    children: [
      h("h2", {}, t("state.tooEarly.title")),
      ...whenBlock(state.opens),
      h("p", { id: "countdown", className: "countdown", role: "timer" }),
      h("p", {}, t("state.tooEarly.auto")),
      state.trouble ? h("p", { className: "note problem" }, t("state.tooEarly.trouble")) : null,
      othersNote(),
      keyBlock(state),
      state.kind === "classic" ? h("p", { className: "note" }, t("state.tooEarly.classic", { server: CLASSIC_TIME_SERVER })) : null,
    ],
    shown: () => {
      renderCountdown(state);
      page.countdownTimer = setInterval(() => renderCountdown(state), 1000);
    },
  };
}

function passwordView(state) {
  const input = h("input", { id: "password-entry", type: "password", autocomplete: "off", required: true });
  const form = h("form", {
    className: "password",
    onsubmit: (event) => {
      event.preventDefault();
      const typed = input.value;
      input.value = "";
      page.opener.submitPassword(typed);
    },
  },
  h("label", { for: "password-entry" }, t("state.password.label")),
  h("div", { className: "row" }, input, h("button", { type: "submit", id: "password-submit" }, t("state.password.submit"))));
  const problem = { wrong: t("state.password.wrong"), empty: t("state.password.empty") }[state.problem] || "";
  return {
    children: [
      h("h2", {}, t(state.byKey ? "state.password.title.key" : "state.password.title")),
      form,
      h("p", { className: state.problem ? "note problem" : "note", id: "password-problem", role: "alert", "data-problem": state.problem || "" }, problem),
      state.byKey ? resealView() : null,
    ],
    focus: input,
    shown: renderReseal,
  };
}

// A letter's files, after its words: each with its name (as text), its
// size, a photo or a player where its first bytes make it one the page
// shows, and its own save; then all of them at once as the letter's ZIP,
// the innermost plain text as it is, named after the sealed file.
function filesView(files, base) {
  const total = files.entries.reduce((sum, e) => sum + e.length, 0);
  const rows = files.entries.map((entry, i) => {
    const showing = showingOf(entry.head, browserPlays);
    let shown = null;
    if (showing) {
      const url = page.shownFiles.url(files.archive.slice(entry.start, entry.start + entry.length, showing.type));
      if (showing.show === "img") shown = h("img", { className: "file-photo", src: url, alt: entry.name, id: `file-shown-${i}` });
      else shown = h(showing.show, { className: `file-${showing.show}`, src: url, controls: true, preload: "metadata", id: `file-shown-${i}` });
    }
    const save = () => downloadBlob(files.archive.slice(entry.start, entry.start + entry.length, "application/octet-stream"), entry.name);
    return h("li", { className: "letter-file", id: `file-${i}` },
      h("p", { className: "file-head" },
        h("span", { className: "file-name" }, entry.name), " ",
        h("span", { className: "quiet small file-size" }, formatSize(entry.length, page.lang))),
      shown,
      h("button", { type: "button", id: `save-file-${i}`, onclick: save }, t("state.open.file.save")));
  });
  return h("section", { className: "letter-files", id: "letter-files" },
    h("h3", {}, t("state.open.files", { count: files.entries.length, size: formatSize(total, page.lang) })),
    h("ul", { className: "files" }, rows),
    h("div", { className: "row actions" },
      h("button", { type: "button", id: "save-zip", onclick: () => downloadBlob(files.archive, `${base}.zip`) },
        t("state.open.files.zip", { size: formatSize(files.archive.size, page.lang) }))));
}

function openView(state) {
  const letter = h("div", { id: "letter", className: "letter", tabindex: "0" }, state.text);
  const copy = h("button", {
    type: "button",
    onclick: async () => {
      try {
        await navigator.clipboard.writeText(state.text);
        copy.textContent = t("state.open.copied");
      } catch {
        // a file:// page may have no clipboard; the letter can still be selected
      }
    },
  }, t("state.open.copy"));
  const base = (state.file || "letter").replace(/\.[^.]*$/, "") || "letter";
  const save = () => {
    // The download keeps its own copy.
    const bytes = new TextEncoder().encode(state.text);
    download(bytes, `${base}.txt`, "text/plain;charset=utf-8");
    bytes.fill(0);
  };
  const another = () => {
    // A new key made for a reseal and not saved yet is warned of first.
    if (!page.resealer.mayDropResult("leave")) return;
    page.opener.reset();
    $("choose").focus();
  };
  const title = h("h2", { id: "letter-title", tabindex: "-1" }, t("state.open.title"));
  return {
    children: [
      title,
      h("p", { className: "quiet" }, t(state.byKey ? "state.open.meta.key" : "state.open.meta", { file: state.file, local: formatMoment(state.opens, page.lang) })),
      othersNote(),
      letter,
      h("div", { className: "row actions" },
        h("button", { type: "button", onclick: save }, t("state.open.save")),
        copy,
        h("button", { type: "button", id: "open-another", onclick: another }, t("state.open.another"))),
      state.files ? filesView(state.files, base) : null,
      state.byKey ? resealView() : null,
    ],
    focus: title,
    shown: renderReseal,
  };
}

function errorView(state) {
  // Relays that gave no beacon are named with what each did; those that
  // answered with beacons that do not verify are no network fault, and the
  // opener says which kind of failure it was.
  const kind = state.values.kind || null;
  const details = kind
    ? [causeList(state.values.causes), h("p", { className: "note" }, t(kind === "network" ? "network.hint" : `network.hint.${kind}`))]
    : [h("p", { className: "cause" }, t(`cause.${state.cause}`, state.values)),
      state.letterWithheld ? h("p", { className: "note" }, t("state.error.noLetter")) : null];
  const retry = state.retry ? h("button", { type: "button", id: "retry", onclick: () => page.opener.retry() },
    t("state.error.retry")) : null;
  return {
    children: [
      h("h2", { className: "problem" }, t(`state.error.title.${kind && kind !== "network" ? "unverified" : state.title}`)),
      ...details,
      keyBlock(state),
      h("div", { className: "row actions" }, retry,
        h("button", { type: "button", onclick: () => $("choose").click() }, t("state.error.choose"))),
    ],
  };
}

const OPEN_VIEWS = {
  idle: () => ({ children: [h("p", { className: "quiet" }, t("state.idle"))] }),
  reading: (state) => ({ children: [h("p", { className: "busy" }, t("state.reading", { file: state.file }))] }),
  waiting: (state) => ({
    children: [h("p", { className: "busy" }, t("state.waiting")), h("p", { className: "quiet" }, t("state.waiting.detail")), keyBlock(state)],
  }),
  opening: () => ({ children: [h("p", { className: "busy" }, t("state.opening"))] }),
  "too-early": tooEarlyView,
  password: passwordView,
  open: openView,
  error: errorView,
};

function renderOpen() {
  const state = page.opener.state;
  const shown = tooEarlyKey(state);
  if (shown !== null && shown === page.shownTooEarly) {
    renderCountdown(state);
    return;
  }
  page.shownTooEarly = shown;
  clearInterval(page.countdownTimer);
  // A reseal form belongs to the letter its key opened, through its
  // password and its open view; any other state ends it.
  if (!state.byKey) page.resealer.clear();
  // A letter's photos and players go with the view that showed them.
  page.shownFiles.revokeAll();
  const status = $("status");
  status.dataset.state = state.name;
  const view = OPEN_VIEWS[state.name](state);
  replaceChildren(status, view.children);
  if (view.shown) view.shown();
  if (view.focus) view.focus.focus();
}

// ---- sealing ----

const SEAL_KEYS = ["none", "new", "mine"];

function sealForm() {
  return {
    letter: $("letter-input").value,
    moment: $("moment").value,
    password: $("seal-password").value,
    password2: $("seal-password2").value,
    farAck: farAckOf($("far-ack")),
    exe: $("out-exe").checked && !$("out-exe").disabled,
    age: $("out-age").checked,
    ...chosenKey("", SEAL_KEYS),
    lang: page.lang,
  };
}

function renderSeal() {
  if (!page.sealer) return;
  const form = sealForm();
  const checked = page.sealer.check(form);
  $("letter-count").textContent = t("seal.letter.count", { chars: [...form.letter].length });

  replaceChildren($("moment-info"), momentLines(checked, page.sealer.now(), page.sealer.network.state === "none"));
  renderFarAck($("far-ack-row"), $("far-ack"), checked);
  renderKeyChooser("", form.key, checked);
  renderAttached(checked);

  $("password-note").textContent = form.password !== form.password2 && form.password2 !== "" ? t("seal.password.mismatch") : "";
  const s = page.sources;
  $("chain-used").textContent = t("seal.chain", {
    chain: s.custom ? t("seal.chain.custom", { hash: `${s.chain.chain.slice(0, 12)}…`, period: s.chain.period }) : t("seal.chain.quicknet"),
  });

  const blocking = checked.problems.filter((p) => p !== "seal.moment.empty" || form.moment !== "");
  $("seal-problems").textContent = blocking.filter((p) => p !== "seal.moment.far" && !p.startsWith("seal.key."))
    .map((p) => t(p, { max: formatSize(checked.files.maxBytes, page.lang), count: checked.files.maxFiles })).join(" ");
  $("seal-submit").disabled = checked.problems.length > 0 || (page.sealer.result && page.sealer.result.state === "sealing");

  const result = page.sealer.result;
  const status = $("seal-status");
  if (!result) {
    replaceChildren(status);
  } else if (result.state === "sealing") {
    replaceChildren(status, h("p", { className: "busy" }, t("seal.sealing")));
  } else if (result.state === "problem") {
    replaceChildren(status, h("p", { className: "note problem", role: "alert", id: "seal-problem" }, sealProblemText(result)));
  } else {
    replaceKeepingFocus(status, sealedView(result, "seal.done", "", page.sealer));
  }
}

// The files to seal: each with its name (as text), size, the core's word
// on its name, and a button that takes it out; the total against the
// letter's limit, which the core gives.
function renderAttached(checked) {
  const files = page.sealer.files;
  const problems = new Map(checked.files.problems.filter((p) => p.file >= 0).map((p) => [p.file, p]));
  replaceChildren($("attached"), files.map((file, i) => {
    const problem = problems.get(i);
    let why = null;
    if (problem) {
      why = problem.cause !== "same-name" ? t(`seal.file.${problem.cause}`)
        : problem.same_as < 0 ? t("seal.file.same-name.letter") : t("seal.file.same-name", { other: files[problem.same_as].name });
    }
    return h("li", { id: `attached-${i}`, className: problem ? "attached bad" : "attached" },
      h("p", { className: "file-head" }, h("span", { className: "file-name" }, file.name), " ",
        h("span", { className: "quiet small file-size" }, formatSize(file.size, page.lang))),
      why ? h("p", { className: "note problem file-problem", id: `attached-problem-${i}` }, why) : null,
      h("button", { type: "button", id: `remove-file-${i}`, onclick: () => page.sealer.removeFile(i) }, t("seal.files.remove")));
  }));
  const maxBytes = formatSize(checked.files.maxBytes, page.lang);
  $("seal-files-note").textContent = t("seal.files.note", { max: maxBytes, count: checked.files.maxFiles });
  const sizes = files.reduce((sum, f) => sum + f.size, 0);
  $("attached-total").textContent = files.length === 0 ? "" : t("seal.files.total", {
    count: files.length, size: formatSize(sizes, page.lang), all: formatSize(checked.files.total, page.lang), max: maxBytes,
  });
  $("attached-total").className = checked.files.problems.some((p) => p.file < 0) ? "note problem" : "quiet small";
}

function renderAll() {
  if (page.opener) renderOpen();
  if (page.sealer) renderSeal();
  if (page.core) renderSources();
}

// ---- tabs, files, drops ----

function showTab(name) {
  for (const tab of ["open", "seal"]) {
    const selected = tab === name;
    $(`tab-${tab}`).setAttribute("aria-selected", String(selected));
    $(`tab-${tab}`).tabIndex = selected ? 0 : -1;
    $(`panel-${tab}`).hidden = !selected;
  }
  if (name === "seal") page.sealer.measureNow();
}

function wireTabs() {
  for (const tab of ["open", "seal"]) $(`tab-${tab}`).addEventListener("click", () => showTab(tab));
  $("tabs").addEventListener("keydown", (event) => {
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
    const next = $("tab-open").getAttribute("aria-selected") === "true" ? "seal" : "open";
    showTab(next);
    $(`tab-${next}`).focus();
  });
}

function wireFiles() {
  const input = $("file");
  // Choosing or dropping another letter ends a reseal's result: a new key
  // made there and not saved yet is warned of first.
  $("choose").addEventListener("click", () => {
    if (page.resealer.mayDropResult("leave")) input.click();
  });
  input.addEventListener("change", () => {
    if (input.files && input.files[0]) page.opener.openFile(input.files[0]);
    input.value = "";
  });
  const key = $("key-file");
  key.addEventListener("change", () => {
    if (key.files && key.files[0]) page.opener.openWithKey(key.files[0]);
    key.value = "";
  });
  const drop = $("drop");
  // A file dropped anywhere is ours: the browser must not open it itself.
  for (const type of ["dragenter", "dragover"]) {
    document.addEventListener(type, (event) => {
      event.preventDefault();
      drop.classList.add("over");
    });
  }
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) drop.classList.remove("over");
  });
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    // Files dropped on the sealing form's files go with the letter.
    if (event.target instanceof Node && $("seal-files").contains(event.target) && !$("panel-seal").hidden) {
      if (event.dataTransfer && event.dataTransfer.files) page.sealer.addFiles([...event.dataTransfer.files]);
      return;
    }
    const file = event.dataTransfer && event.dataTransfer.files && event.dataTransfer.files[0];
    if (!file || !page.resealer.mayDropResult("leave")) return;
    showTab("open");
    page.opener.openFile(file);
  });
}

function wireSeal() {
  $("key-choice").replaceWith(keyChooser({
    prefix: "",
    legend: "seal.key",
    note: "seal.key.note",
    choices: SEAL_KEYS.map((value) => ({ value, label: `seal.key.${value}` })),
    chosen: "none",
    recipient: "",
    changed: renderSeal,
  }));
  for (const id of ["letter-input", "moment", "seal-password", "seal-password2", "far-ack", "out-exe", "out-age"]) {
    $(id).addEventListener("input", renderSeal);
    $(id).addEventListener("change", renderSeal);
  }
  $("moment").max = LATEST_INPUT;
  // Files to seal: chosen, or dropped on their part of the form.
  const attach = $("attach");
  $("attach-choose").addEventListener("click", () => attach.click());
  attach.addEventListener("change", () => {
    if (attach.files) page.sealer.addFiles([...attach.files]);
    attach.value = "";
  });
  $("seal-form").addEventListener("submit", (event) => {
    event.preventDefault();
    page.sealer.seal(sealForm());
  });
  if (!page.sealer.viewerImage) {
    $("out-exe").checked = false;
    $("out-exe").disabled = true;
    $("no-exe").textContent = t("seal.output.noExe");
    $("no-exe").dataset.t = "seal.output.noExe";
  }
}

function embedded(id) {
  const element = $(id);
  const text = element ? element.textContent.trim() : "";
  return text === "" ? null : text;
}

async function main() {
  chooseLanguage(savedLanguage());
  $("lang").addEventListener("click", () => chooseLanguage(page.lang === "zh" ? "en" : "zh"));
  try {
    page.core = await Core.load(embedded("core-wasm"));
  } catch (e) {
    replaceChildren($("status"), h("p", { className: "note problem" }, t("core.failed"), " ", String(e && e.message)));
    return;
  }
  const image = embedded("viewer-image");
  const viewerImage = image ? Uint8Array.from(atob(image), (c) => c.charCodeAt(0)) : null;
  readSources();
  page.opener = new Opener({ core: page.core, sources, onChange: renderOpen });
  page.resealer = new Resealer({ core: page.core, opener: page.opener, sources, viewerImage, onChange: renderReseal });
  page.sealer = new Sealer({
    core: page.core,
    sources,
    viewerImage,
    onChange: () => {
      // The first network time fills an empty moment with the same time tomorrow.
      const now = page.sealer.now();
      if (now !== null && $("moment").value === "") $("moment").value = toLocalInput(Math.ceil(now / 3600) * 3600 + 86400);
      renderSeal();
    },
  });
  wireTabs();
  wireFiles();
  wireSeal();
  for (const id of ["relays", "chain"]) $(id).addEventListener("change", sourcesChanged);
  // Leaving the page with a new recovery key not saved loses it: the
  // browser asks first.
  window.addEventListener("beforeunload", (event) => {
    if (!page.sealer.holdsUnsavedKey() && !page.resealer.holdsUnsavedKey()) return;
    event.preventDefault();
    event.returnValue = "";
  });
  renderAll();
  document.body.dataset.ready = "true";
}

main();
