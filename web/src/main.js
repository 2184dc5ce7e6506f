// The page: loads the core, wires the controls, and renders the opening
// and sealing states in one place each.

import { Core } from "./core.js";
import { download, formatSize, h, replaceChildren } from "./dom.js";
import { LANGUAGES, translator } from "./i18n.js";
import { LATEST_INPUT, formatGmt8, formatMoment, formatSpan, ownTimeZone, toLocalInput } from "./moments.js";
import { Opener } from "./opening.js";
import { DEFAULT_RELAYS, failureKind, parseRelayLines } from "./relays.js";
import { Sealer } from "./sealing.js";

const $ = (id) => document.getElementById(id);
const CLASSIC_TIME_SERVER = "example.com";

let lang = "zh";
let t = translator(lang);
let core = null;
let opener = null;
let sealer = null;
let countdownTimer = null;

// ---- language ----

function chooseLanguage(next) {
  lang = LANGUAGES.includes(next) ? next : "zh";
  t = translator(lang);
  document.documentElement.lang = lang === "zh" ? "zh-CN" : "en";
  try {
    localStorage.setItem("vesperin-lang", lang);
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

let sourcesState = { relays: [], bad: [], custom: false, chain: null, chainProblem: null };

function readSources() {
  const { relays, bad } = parseRelayLines($("relays").value);
  const chainText = $("chain").value.trim();
  const set = core.setChain(chainText);
  const quicknet = set.ok || chainText === "" ? null : core.setChain("").chain;
  sourcesState = {
    relays,
    bad,
    custom: set.ok && chainText !== "",
    chain: set.ok ? set.chain : quicknet,
    chainProblem: set.ok ? null : set.problem,
  };
  renderSources();
}

function sources() {
  return sourcesState;
}

function renderSources() {
  const s = sourcesState;
  replaceChildren($("relays-note"), s.bad.length > 0 ? t("sources.relays.bad", { list: s.bad.join(", ") }) : "");
  let chainNote = "";
  if (s.chainProblem) chainNote = t("sources.chain.bad", { problem: t(`sources.chain.${s.chainProblem}`) });
  else if (s.custom) chainNote = t("sources.chain.ok", { hash: s.chain.chain, period: s.chain.period });
  $("chain-note").textContent = chainNote;
  $("chain-note").className = s.chainProblem ? "note problem" : "note";
  $("defaults-note").textContent = t("sources.defaults", { list: DEFAULT_RELAYS.join(", ") });
}

function sourcesChanged() {
  readSources();
  sealer.forgetNetwork();
  if (!$("panel-seal").hidden) sealer.measureNow();
  // A letter that waits, or waited in vain on a chain or on the network,
  // is asked again with the new sources.
  const s = opener.state;
  if (s.name === "too-early" || (s.name === "error" && (s.title === "chain" || s.title === "network"))) opener.retry();
  renderSeal();
}

// ---- opening ----

function causeList(causes) {
  return h("ul", { className: "causes" },
    causes.map((c) => h("li", {}, h("span", { className: "relay" }, c.relay), " — ",
      t(`relay.${c.cause}`, { status: c.status }))));
}

function whenBlock(opens) {
  const zone = ownTimeZone();
  return [
    h("p", { className: "when" }, t("state.tooEarly.when", { local: formatMoment(opens, lang) }),
      zone ? t("state.tooEarly.zone", { zone }) : ""),
    h("p", { className: "when-gmt8" }, t("state.tooEarly.gmt8", { gmt8: formatGmt8(opens, lang) })),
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
function tooEarlyView(state) {
  return state.name === "too-early" ? `${lang} ${state.kind} ${state.opens} ${state.trouble}` : null;
}
let shownView = null;

// A bare age file made by other tools may hold other stanzas beside its
// time lock: each opens the letter without waiting, for whoever holds its
// key or password, and the page says so rather than pass over them.
function othersNote() {
  const others = opener.info && opener.info.kind === "age" ? opener.info.others || [] : [];
  if (others.length === 0) return null;
  const list = others.map((o) => `${o.count} × ${o.type}`).join(", ");
  return h("p", { className: "note problem", id: "others-note" }, t("state.others", { list }));
}

function renderOpen() {
  const state = opener.state;
  const status = $("status");
  const view = tooEarlyView(state);
  if (view !== null && view === shownView) {
    renderCountdown(state);
    return;
  }
  shownView = view;
  clearInterval(countdownTimer);
  status.dataset.state = state.name;
  let focus = null;
  switch (state.name) {
    case "idle":
      replaceChildren(status, h("p", { className: "quiet" }, t("state.idle")));
      break;
    case "reading":
      replaceChildren(status, h("p", { className: "busy" }, t("state.reading", { file: state.file })));
      break;
    case "waiting":
      replaceChildren(status,
        h("p", { className: "busy" }, t("state.waiting")),
        h("p", { className: "quiet" }, t("state.waiting.detail")));
      break;
    case "opening":
      replaceChildren(status, h("p", { className: "busy" }, t("state.opening")));
      break;
    case "too-early":
      replaceChildren(status,
        h("h2", {}, t("state.tooEarly.title")),
        ...whenBlock(state.opens),
        h("p", { id: "countdown", className: "countdown", role: "timer" }),
        h("p", {}, t("state.tooEarly.auto")),
        state.trouble ? h("p", { className: "note problem" }, t("state.tooEarly.trouble")) : null,
        othersNote(),
        state.kind === "classic" ? h("p", { className: "note" }, t("state.tooEarly.classic", { server: CLASSIC_TIME_SERVER })) : null);
      renderCountdown(state);
      countdownTimer = setInterval(() => renderCountdown(state), 1000);
      break;
    case "password": {
      const input = h("input", { id: "password-entry", type: "password", autocomplete: "off", required: true });
      const form = h("form", {
        className: "password",
        onsubmit: (event) => {
          event.preventDefault();
          const typed = input.value;
          input.value = "";
          opener.submitPassword(typed);
        },
      },
      h("label", { for: "password-entry" }, t("state.password.label")),
      h("div", { className: "row" }, input, h("button", { type: "submit", id: "password-submit" }, t("state.password.submit"))));
      replaceChildren(status,
        h("h2", {}, t("state.password.title")),
        form,
        h("p", { className: state.problem ? "note problem" : "note", id: "password-problem", role: "alert", "data-problem": state.problem || "" },
          state.problem === "wrong" ? t("state.password.wrong") : state.problem === "empty" ? t("state.password.empty") : ""));
      focus = input;
      break;
    }
    case "open": {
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
      replaceChildren(status,
        h("h2", { id: "letter-title", tabindex: "-1" }, t("state.open.title")),
        h("p", { className: "quiet" }, t("state.open.meta", { file: state.file, local: formatMoment(state.opens, lang) })),
        othersNote(),
        letter,
        h("div", { className: "row actions" },
          h("button", {
            type: "button",
            onclick: () => {
              // The download keeps its own copy.
              const bytes = new TextEncoder().encode(state.text);
              download(bytes, `${base}.txt`, "text/plain;charset=utf-8");
              bytes.fill(0);
            },
          }, t("state.open.save")),
          copy,
          h("button", { type: "button", onclick: () => { opener.reset(); $("choose").focus(); } }, t("state.open.another"))));
      focus = $("letter-title");
      break;
    }
    case "error": {
      const details = [];
      // Relays that answered with beacons that do not verify are no network fault.
      const kind = state.cause === "network" ? failureKind(state.values.causes) : null;
      if (state.cause === "network") {
        details.push(causeList(state.values.causes),
          h("p", { className: "note" }, t(kind === "network" ? "network.hint" : `network.hint.${kind}`)));
      } else {
        details.push(h("p", { className: "cause" }, t(`cause.${state.cause}`, state.values)));
        if (state.title === "damaged" || state.title === "memory") details.push(h("p", { className: "note" }, t("state.error.noLetter")));
      }
      const retry = state.title === "network" || state.title === "memory"
        ? h("button", { type: "button", onclick: () => opener.retry() }, t("state.error.retry")) : null;
      replaceChildren(status,
        h("h2", { className: "problem" }, t(`state.error.title.${kind && kind !== "network" ? "unverified" : state.title}`)),
        ...details,
        h("div", { className: "row actions" }, retry,
          h("button", { type: "button", onclick: () => $("choose").click() }, t("state.error.choose"))));
      break;
    }
    default:
      break;
  }
  if (focus) focus.focus();
}

// ---- sealing ----

function sealForm() {
  return {
    letter: $("letter-input").value,
    moment: $("moment").value,
    password: $("seal-password").value,
    password2: $("seal-password2").value,
    farAck: $("far-ack").checked,
    exe: $("out-exe").checked && !$("out-exe").disabled,
    age: $("out-age").checked,
  };
}

function renderSeal() {
  if (!sealer) return;
  const form = sealForm();
  const checked = sealer.check(form);
  $("letter-count").textContent = t("seal.letter.count", { chars: [...form.letter].length });

  const zone = ownTimeZone();
  const info = [];
  if (zone) info.push(h("p", {}, t("seal.moment.zone", { zone })));
  if (checked.moment.seconds !== undefined) {
    info.push(h("p", {}, t("seal.moment.local", { local: formatMoment(checked.moment.seconds, lang) })));
    info.push(h("p", {}, t("seal.moment.gmt8", { gmt8: formatGmt8(checked.moment.seconds, lang) })));
  } else {
    info.push(h("p", { className: "note problem" }, t(`seal.moment.${checked.moment.problem}`)));
  }
  const now = sealer.now();
  if (now !== null) info.push(h("p", { className: "quiet" }, t("seal.moment.network", { now: formatMoment(now, lang) })));
  else if (sealer.network.state === "none") info.push(h("p", { className: "quiet" }, t("seal.moment.noNetwork")));
  if (checked.past) info.push(h("p", { className: "note warn" }, t("seal.moment.past")));
  if (checked.far) info.push(h("p", { className: "note warn" }, t("seal.moment.far")));
  if (checked.tooFar) info.push(h("p", { className: "note problem" }, t("seal.moment.tooFar")));
  replaceChildren($("moment-info"), info);
  $("far-ack-row").hidden = !checked.far;

  $("password-note").textContent = form.password !== form.password2 && form.password2 !== "" ? t("seal.password.mismatch") : "";
  const s = sourcesState;
  $("chain-used").textContent = t("seal.chain", {
    chain: s.custom ? t("seal.chain.custom", { hash: `${s.chain.chain.slice(0, 12)}…`, period: s.chain.period }) : t("seal.chain.quicknet"),
  });

  const blocking = checked.problems.filter((p) => p !== "seal.moment.empty" || form.moment !== "");
  $("seal-problems").textContent = blocking.filter((p) => p !== "seal.moment.far").map((p) => t(p)).join(" ");
  $("seal-submit").disabled = checked.problems.length > 0 || (sealer.result && sealer.result.state === "sealing");

  const result = sealer.result;
  const status = $("seal-status");
  if (!result) {
    replaceChildren(status);
  } else if (result.state === "sealing") {
    replaceChildren(status, h("p", { className: "busy" }, t("seal.sealing")));
  } else if (result.state === "problem") {
    const key = `seal.problem.${result.cause}`;
    replaceChildren(status, h("p", { className: "note problem", role: "alert" },
      t(key) === key ? t("seal.problem.other", { cause: result.cause }) : t(key)));
  } else {
    // Named by its day, or by its round where a Date cannot hold the day.
    const day = toLocalInput(result.opens).slice(0, 10).replaceAll("-", "") || `round-${result.round}`;
    replaceChildren(status,
      h("p", { className: "done", id: "seal-done" }, t("seal.done", {
        round: result.round, local: formatMoment(result.opens, lang), gmt8: formatGmt8(result.opens, lang),
      })),
      h("div", { className: "row actions" },
        result.exe ? h("button", { type: "button", id: "save-exe", onclick: () => download(result.exe, `vesperin-letter-${day}.exe`) },
          t("seal.save.exe", { size: formatSize(result.exe.length, lang) })) : null,
        result.age ? h("button", { type: "button", id: "save-age", onclick: () => download(result.age, `vesperin-letter-${day}.age`) },
          t("seal.save.age", { size: formatSize(result.age.length, lang) })) : null));
  }
}

function renderAll() {
  if (opener) renderOpen();
  if (sealer) renderSeal();
  if (core) renderSources();
}

// ---- tabs, files, drops ----

function showTab(name) {
  for (const tab of ["open", "seal"]) {
    const selected = tab === name;
    $(`tab-${tab}`).setAttribute("aria-selected", String(selected));
    $(`tab-${tab}`).tabIndex = selected ? 0 : -1;
    $(`panel-${tab}`).hidden = !selected;
  }
  if (name === "seal") sealer.measureNow();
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
  $("choose").addEventListener("click", () => input.click());
  input.addEventListener("change", () => {
    if (input.files && input.files[0]) opener.openFile(input.files[0]);
    input.value = "";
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
    const file = event.dataTransfer && event.dataTransfer.files && event.dataTransfer.files[0];
    if (!file) return;
    showTab("open");
    opener.openFile(file);
  });
}

function wireSeal() {
  for (const id of ["letter-input", "moment", "seal-password", "seal-password2", "far-ack", "out-exe", "out-age"]) {
    $(id).addEventListener("input", renderSeal);
    $(id).addEventListener("change", renderSeal);
  }
  $("moment").max = LATEST_INPUT;
  $("seal-form").addEventListener("submit", (event) => {
    event.preventDefault();
    sealer.seal(sealForm());
  });
  if (!sealer.viewerImage) {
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
  $("lang").addEventListener("click", () => chooseLanguage(lang === "zh" ? "en" : "zh"));
  try {
    core = await Core.load(embedded("core-wasm"));
  } catch (e) {
    replaceChildren($("status"), h("p", { className: "note problem" }, t("core.failed"), " ", String(e && e.message)));
    return;
  }
  const image = embedded("viewer-image");
  const viewerImage = image ? Uint8Array.from(atob(image), (c) => c.charCodeAt(0)) : null;
  readSources();
  opener = new Opener({ core, sources, onChange: renderOpen });
  sealer = new Sealer({
    core,
    sources,
    viewerImage,
    onChange: () => {
      // The first network time fills an empty moment with the same time tomorrow.
      const now = sealer.now();
      if (now !== null && $("moment").value === "") $("moment").value = toLocalInput(Math.ceil(now / 3600) * 3600 + 86400);
      renderSeal();
    },
  });
  wireTabs();
  wireFiles();
  wireSeal();
  for (const id of ["relays", "chain"]) $(id).addEventListener("change", sourcesChanged);
  renderAll();
  document.body.dataset.ready = "true";
}

main();
