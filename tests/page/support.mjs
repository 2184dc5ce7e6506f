// What the page's browser tests share: Debian's Chromium driven by
// puppeteer-core (never a browser npm downloads), loopback relays of the
// test chain (tests/peers/relay.mjs), a loopback static host, the peers'
// drivers, and the page's own controls worked as a person works them.
//
// Every process and server started here ends by itself: relays after their
// lifetime or when this process's pipe to them closes, the static host and
// the browser when the test file ends. Only loopback addresses are reached:
// the page's every other request is refused and recorded, and the tests
// check that none was made.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";
import { run, startRelay as startRelayProcess } from "../peers/processes.mjs";

export { run };

const here = dirname(fileURLToPath(import.meta.url));
export const root = join(here, "../..");
export const peers = join(root, "tests/peers");

// The page under test: PAGE_HTML, or what scripts/page_test.sh builds; and
// the same page around the test-only core with other default relays.
export const PAGE = process.env.PAGE_HTML || join(root, "build/page-test/vesperin.html");
export const FIXTURE_PAGE = process.env.FIXTURE_PAGE_HTML || join(root, "build/page-test/fixture.html");
export const VIEWER_IMAGE = process.env.PAGE_VIEWER_IMAGE || join(root, "build/page-test/viewer-image.exe");
export const VESPERIN = process.env.VESPERIN || join(root, "build/native/vesperin");
// The tests' tool that wraps another implementation's tlock age file as a strong file.
export const WRAP_TOOL = join(root, "build/native/strong_wrap_tool");
export const TEST_CHAIN_JSON = readFileSync(join(peers, "test-chain.json"), "utf8").trim();
export const TEST_CHAIN = JSON.parse(TEST_CHAIN_JSON);
export const QUICKNET_RECORD = join(peers, "vectors/quicknet-12040883.json");
export const GO_VECTOR = join(peers, "vectors/quicknet-12040883-hello-world.age");

export const DESKTOP = { width: 1024, height: 900 };
export const PHONE = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 };

// The pictures of the page's states: all of them in build/page-test/pictures,
// or with PAGE_PICTURES=docs the README's own in docs/images/page.
const DOCS = process.env.PAGE_PICTURES === "docs";
export const PICTURES = DOCS ? join(root, "docs/images/page") : join(root, "build/page-test/pictures");
const README_PICTURES = new Set([
  "zh-too-early", "zh-wrong-password", "zh-open", "zh-damaged", "zh-no-network", "zh-sealed",
  "phone-idle", "phone-too-early", "phone-open", "phone-seal",
  "desktop-letter-files", "phone-letter-files",
]);

const made = [];
process.on("exit", () => {
  for (const dir of made) rmSync(dir, { recursive: true, force: true });
});

// A folder of its own, removed when the tests end.
export function workDir(name) {
  const dir = mkdtempSync(join(tmpdir(), `page-${name}-`));
  made.push(dir);
  return dir;
}

// The round of a moment on the test chain (the first at or after it) and a
// round's time, as the core counts them.
export function roundAt(seconds, chain = TEST_CHAIN) {
  if (seconds <= chain.genesis_time) return 1;
  return Math.ceil((seconds - chain.genesis_time) / chain.period) + 1;
}
export function roundTime(round, chain = TEST_CHAIN) {
  return chain.genesis_time + (round - 1) * chain.period;
}

// ---- processes ----

export function runPeer(script, args, options) {
  return run(process.execPath, [join(peers, script), ...args], options);
}

// A loopback relay of the test chain (or, with --recorded, of a recorded
// one). It ends after its lifetime or when this process ends.
export async function startRelay(args = [], lifetime = 300) {
  const relay = await startRelayProcess(args, lifetime);
  return {
    url: relay.url,
    port: relay.port,
    control: async (query) => {
      const { status, body } = await relay.control(query);
      if (status !== 200) throw new Error(`relay control ${JSON.stringify(query)}: ${status}`);
      return body;
    },
    // The drand requests it has answered so far.
    requests: async () => (await relay.state()).requests,
    stop: relay.stop,
  };
}

// A loopback static host serving one folder, as any web host would.
export function startStaticHost(dir) {
  return new Promise((resolve) => {
    const server = createServer((req, res) => {
      const name = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname).replace(/^\/+/, "");
      try {
        const body = readFileSync(join(dir, basename(name)));
        res.writeHead(200, { "Content-Type": name.endsWith(".html") ? "text/html; charset=utf-8" : "application/octet-stream" });
        res.end(body);
      } catch {
        res.writeHead(404);
        res.end();
      }
    });
    server.listen(0, "127.0.0.1", () => {
      const timer = setTimeout(() => server.close(), 600000);
      timer.unref();
      resolve({ url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }) });
    });
  });
}

// ---- the browser ----

export const CHROMIUM_FLAGS = [
  "--no-sandbox", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

export async function launchBrowser() {
  const profile = workDir("profile");

  const browser = await puppeteer.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    userDataDir: profile,
    args: CHROMIUM_FLAGS,
    protocolTimeout: 120000,
  });
  return browser;
}

function allowed(url) {
  return /^(file|data|blob|about|devtools):/.test(url) || /^https?:\/\/127\.0\.0\.1(:\d+)?\//.test(url);
}

// A new tab on the page. Requests anywhere but loopback are refused and
// kept in page.refused; uncaught errors in page.errors; downloads land in
// page.downloads (a folder).
// deviceClock (ms since 1970) sets the device's clock as the page's scripts
// see it, Date.now() and new Date() alike, running on from that moment.
// answer(url) may answer a loopback request itself: {status, body} (with
// the CORS header a relay sends), or null to let it through.
export async function openPage(browser, { url = pathToFileURL(PAGE).href, viewport = DESKTOP, lang = "en", timeZone = "Europe/Berlin", deviceClock = null, answer = () => null } = {}) {
  const page = await browser.newPage();
  page.refused = [];
  page.errors = [];
  page.requested = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    const target = request.url();
    page.requested.push(target);
    const answered = allowed(target) ? answer(target) : null;
    if (answered) {
      request.respond({ status: answered.status, headers: { "Access-Control-Allow-Origin": "*" }, contentType: "application/json", body: answered.body });
    } else if (allowed(target)) request.continue();
    else {
      page.refused.push(target);
      request.abort("blockedbyclient");
    }
  });
  // Downloads are saved under their id, so two of the same name stay apart;
  // page.saved maps each finished one to {path, name (as the page named it)}.
  page.downloads = workDir("downloads");
  page.saved = [];
  const session = await page.createCDPSession();
  const names = new Map();
  session.on("Browser.downloadWillBegin", (e) => names.set(e.guid, e.suggestedFilename));
  session.on("Browser.downloadProgress", (e) => {
    if (e.state === "completed") page.saved.push({ path: join(page.downloads, e.guid), name: names.get(e.guid) });
  });
  await session.send("Browser.setDownloadBehavior", { behavior: "allowAndName", downloadPath: page.downloads, eventsEnabled: true });
  await page.setViewport(viewport);
  await page.emulateTimezone(timeZone);
  await page.evaluateOnNewDocument((l) => localStorage.setItem("vesperin-lang", l), lang);
  if (deviceClock !== null) {
    await page.evaluateOnNewDocument((target) => {
      const RealDate = Date;
      const shift = target - RealDate.now();
      class DeviceDate extends RealDate {
        constructor(...args) {
          if (args.length === 0) super(RealDate.now() + shift);
          else super(...args);
        }
        static now() { return RealDate.now() + shift; }
      }
      globalThis.Date = DeviceDate;
    }, deviceClock);
  }
  await page.goto(url);
  await page.bringToFront();
  await page.waitForFunction(() => document.body && document.body.dataset.ready === "true", { timeout: 20000, polling: 100 });
  return page;
}

// The time sources a person types under "Advanced: time sources".
export async function setSources(page, { relays = [], chain = "" }) {
  await page.evaluate(() => { document.getElementById("sources").open = true; });
  for (const [id, value] of [["relays", relays.join("\n")], ["chain", chain]]) {
    await page.$eval(`#${id}`, (element, v) => {
      element.value = v;
      element.dispatchEvent(new Event("change", { bubbles: true }));
    }, value);
  }
}

export async function chooseFile(page, path) {
  const input = await page.$("#file");
  await input.uploadFile(path);
}

export async function openState(page) {
  return page.$eval("#status", (s) => s.dataset.state);
}

export async function waitOpenState(page, name, timeout = 30000) {
  try {
    await page.waitForFunction((n) => document.getElementById("status").dataset.state === n, { timeout, polling: 100 }, name);
  } catch (e) {
    throw new Error(`the page did not reach "${name}" within ${timeout} ms; it shows "${await openState(page)}": ${await statusText(page)}`);
  }
}

// Types a password into the prompt and sends it with Enter; resolves to
// "open" or the problem the page names ("wrong", "empty").
export async function submitPassword(page, typed, timeout = 30000) {
  await page.focus("#password-entry");
  await page.keyboard.type(typed);
  await page.keyboard.press("Enter");
  try {
    await page.waitForFunction(() => {
      const status = document.getElementById("status");
      const problem = document.getElementById("password-problem");
      return status.dataset.state === "open" || status.dataset.state === "error" || (problem !== null && problem.textContent !== "");
    }, { timeout, polling: 100 });
  } catch (e) {
    throw new Error(`no answer to the password within ${timeout} ms; the page shows "${await openState(page)}": ${await statusText(page)}`);
  }
  const state = await openState(page);
  if (state !== "password") return state;
  return page.$eval("#password-problem", (p) => p.dataset.problem);
}

// The ids that more than one element of the page holds.
export async function duplicateIds(page) {
  return page.evaluate(() => {
    const count = new Map();
    for (const element of document.querySelectorAll("[id]")) count.set(element.id, (count.get(element.id) || 0) + 1);
    return [...count].filter(([, n]) => n > 1).map(([id]) => id);
  });
}

// The bytes the tab's WebAssembly memories hold: the core's, which never
// shrinks.
export async function coreMemoryBytes(page) {
  const prototype = await page.evaluateHandle(() => WebAssembly.Memory.prototype);
  const memories = await page.queryObjects(prototype);
  const bytes = await page.evaluate((all) => all.reduce((sum, m) => sum + m.buffer.byteLength, 0), memories);
  await Promise.all([prototype.dispose(), memories.dispose()]);
  return bytes;
}

export async function statusText(page) {
  return page.$eval("#status", (s) => s.innerText);
}

export async function pageText(page) {
  return page.evaluate(() => document.body.innerText);
}

// Fills the sealing form as a person would. `key` is the recovery key's
// choice: "none", "new" or "mine" (with `recipient` pasted).
export async function sealInPage(page, { letter, moment, password = "", password2 = password, exe = true, age = true, farAck = false,
  key = "none", recipient = "" }) {
  await page.click("#tab-seal");
  await page.$eval("#letter-input", (element, v) => {
    element.value = v;
    element.dispatchEvent(new Event("input", { bubbles: true }));
  }, letter);
  await page.$eval("#moment", (element, v) => {
    element.value = v;
    element.dispatchEvent(new Event("input", { bubbles: true }));
  }, moment);
  for (const [id, value] of [["#seal-password", password], ["#seal-password2", password2]]) {
    await page.$eval(id, (element) => { element.value = ""; });
    if (value) await page.type(id, value);
  }
  // The key before the "I understand": a consent is to the warning on show.
  for (const [id, want] of [["#out-exe", exe], ["#out-age", age], [`#key-${key}`, true]]) {
    await page.$eval(id, (element, v) => {
      if (element.disabled) return;
      element.checked = v;
      element.dispatchEvent(new Event("change", { bubbles: true }));
    }, want);
  }
  await page.$eval("#key-recipient", (element, v) => {
    element.value = v;
    element.dispatchEvent(new Event("input", { bubbles: true }));
  }, recipient);
  await page.$eval("#far-ack", (element, v) => {
    element.checked = v;
    element.dispatchEvent(new Event("change", { bubbles: true }));
  }, farAck);
}

// Saves what a sealed result offers, `prefix` naming the result's buttons
// ("" for the sealing panel, "reseal-" for a reseal): {exe, age, key}
// (paths), and the names the page gave them in `names`.
export async function saveSealed(page, prefix = "") {
  const saved = { names: {} };
  for (const kind of ["key", "exe", "age"]) {
    if (!(await page.$(`#${prefix}save-${kind}`))) continue;
    const before = page.saved.length;
    await page.click(`#${prefix}save-${kind}`);
    const download = await waitForDownload(page, before);
    if (kind !== "key") assert(download.name.endsWith(`.${kind}`), `the page offers ${download.name}`);
    saved[kind] = download.path;
    saved.names[kind] = download.name;
  }
  return saved;
}

export async function sealAndSave(page, form) {
  await sealInPage(page, form);
  await page.waitForFunction(() => !document.getElementById("seal-submit").disabled, { timeout: 20000, polling: 100 });
  await page.click("#seal-submit");
  await page.waitForFunction(() => document.getElementById("seal-done") !== null, { timeout: 60000, polling: 100 });
  const saved = await saveSealed(page);
  saved.line = await page.$eval("#seal-done", (element) => element.innerText);
  return saved;
}

// The download after the first `before` ones: {path, name}.
export async function waitForDownload(page, before, timeout = 20000) {
  const until = Date.now() + timeout;
  while (Date.now() < until) {
    if (page.saved.length > before) return page.saved[before];
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no download within ${timeout} ms`);
}

// A datetime-local value in `timeZone` for a moment in seconds (with its
// seconds when they are not zero).
export function localInput(seconds, timeZone = "Europe/Berlin") {
  const parts = Object.fromEntries(new Intl.DateTimeFormat("en-CA", {
    timeZone, year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit", second: "2-digit",
    hourCycle: "h23",
  }).formatToParts(new Date(seconds * 1000)).map((p) => [p.type, p.value]));
  const minute = `${parts.year}-${parts.month}-${parts.day}T${parts.hour}:${parts.minute}`;
  return parts.second === "00" ? minute : `${minute}:${parts.second}`;
}

export async function picture(page, name) {
  if (DOCS && !README_PICTURES.has(name)) return;
  mkdirSync(PICTURES, { recursive: true });
  await page.screenshot({ path: join(PICTURES, `${name}.png`), fullPage: true });
}

export function writeFile(dir, name, bytes) {
  const path = join(dir, name);
  writeFileSync(path, bytes);
  return path;
}

// A strong letter sealed by the command line on the test chain, naming
// `relays`; resolves the file's path. `opens` in seconds since 1970.
export async function sealStrongWithCli(dir, name, { letter, opens, relays, password = "", recoveryKey = "", attach = [] }) {
  const args = ["seal", writeFile(dir, `${name}.txt`, letter), "--strong",
    "--opens", new Date(opens * 1000).toISOString().replace(".000Z", "Z"),
    "--chain-info", writeFile(dir, "test-chain.json", TEST_CHAIN_JSON), "-o", join(dir, `${name}.exe`)];
  for (const relay of relays) args.push("--relay", relay);
  if (password) args.push("--password-file", writeFile(dir, `${name}.password`, `${password}\n`));
  if (recoveryKey) args.push("--recovery-key", recoveryKey);
  for (const file of attach) args.push("--attach", file);
  const sealed = await run(VESPERIN, args);
  assert.equal(sealed.status, 0, sealed.stderr);
  return join(dir, `${name}.exe`);
}


// A strong file whose tail names another genesis, the footer's tail length
// changed with it (the layout at the top of strong/strong_file.h): the
// round and its signature stay, the round's time would move, but the
// chain's hash no longer follows from the tail's values, so every reader
// calls the file damaged.
export function withGenesis(file, genesis) {
  const footer = Buffer.from(file.subarray(file.length - 16));
  const tailStart = file.length - 16 - footer.readUInt32LE(4);
  const tail = file.subarray(tailStart, file.length - 16).toString("utf8");
  assert.match(tail, /\ngenesis \d+\n/);
  const changed = Buffer.from(tail.replace(/\ngenesis \d+\n/, `\ngenesis ${genesis}\n`), "utf8");
  footer.writeUInt32LE(changed.length, 4);
  return Buffer.concat([file.subarray(0, tailStart), changed, footer]);
}

// The parts of a strong sealed file, by its footer (strong/strong_file.h):
// the viewer image, the age file and the tail; and the file of such parts.
export function strongParts(file) {
  const tailStart = file.length - 16 - file.readUInt32LE(file.length - 12);
  const ageStart = tailStart - file.readUInt32LE(file.length - 16);
  return { image: file.subarray(0, ageStart), age: file.subarray(ageStart, tailStart), tail: file.subarray(tailStart, file.length - 16) };
}

export function strongFile({ image, age, tail }) {
  const footer = Buffer.alloc(16);
  footer.writeUInt32LE(age.length, 0);
  footer.writeUInt32LE(tail.length, 4);
  footer.write("VSPSTRG1", 8, "latin1");
  return Buffer.concat([image, age, tail, footer]);
}

// Hostile strong files made from genuine ones of the test chain, as
// tests/e2e/hostile_strong.py makes them for the other readers. A forged
// chain: quicknet's hash everywhere the test chain's stood (tail and
// stanza), the test chain's key kept.
export function withQuicknetHash(file) {
  const text = file.toString("latin1");
  assert.ok(text.includes(TEST_CHAIN.hash));
  return Buffer.from(text.replaceAll(TEST_CHAIN.hash, "52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971"), "latin1");
}

// A letter sealed with a recovery key, its tail's recovery line taken out:
// its X25519 stanza, which wraps the file key (the header's MAC intact),
// is named by nothing.
export function withoutRecoveryLine(file) {
  const parts = strongParts(file);
  const tail = parts.tail.toString("latin1");
  assert.match(tail, /\nrecovery age1[0-9a-z]+\n/);
  return strongFile({ ...parts, tail: Buffer.from(tail.replace(/\nrecovery age1[0-9a-z]+\n/, "\n"), "latin1") });
}

// A 5 MB junk stanza (80,000 lines of 64 base64 characters) after the
// lock, in the age header: a stanza's body is read up to 16 KiB.
export function withJunkStanza(file) {
  const parts = strongParts(file);
  const age = parts.age.toString("latin1");
  const at = age.indexOf("\n--- ") + 1;
  const junk = `-> junk\n${`${"A".repeat(64)}\n`.repeat(80000)}\n`;
  return strongFile({ ...parts, age: Buffer.from(age.slice(0, at) + junk + age.slice(at), "latin1") });
}

// ---- the recovery key ----

// A new age identity file from Debian's age-keygen: {path, recipient}.
export async function ageKeygen(dir, name) {
  const path = join(dir, `${name}.txt`);
  const made = await run("age-keygen", ["-o", path]);
  assert.equal(made.status, 0, made.stderr);
  const recipient = (await run("age-keygen", ["-y", path])).stdout.toString("utf8").trim();
  assert.match(recipient, /^age1[0-9a-z]{58}$/);
  return { path, recipient };
}

// Chooses a recovery key file in a state that offers one.
export async function chooseKey(page, path) {
  const input = await page.$("#key-file");
  await input.uploadFile(path);
}

// What `vesperin inspect --json` says of a file.
export async function inspect(path) {
  const shown = await run(VESPERIN, ["inspect", path, "--json"]);
  assert.ok(shown.status === 0 || shown.status === 1, shown.stderr);  // 1: whole, not yet due
  return JSON.parse(shown.stdout.toString("utf8"));
}

// Bech32 (BIP 173) as age writes its keys: `data` bytes under `hrp`, and
// back; the tests' own, to make and read keys the page must refuse or wipe.
const BECH32 = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
function polymod(values) {
  const generator = [0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3];
  let check = 1;
  for (const v of values) {
    const top = check >>> 25;
    check = (((check & 0x1ffffff) << 5) ^ v) >>> 0;
    for (let i = 0; i < 5; i++) if ((top >>> i) & 1) check = (check ^ generator[i]) >>> 0;
  }
  return check;
}
function hrpExpand(hrp) {
  return [...hrp].map((c) => c.charCodeAt(0) >> 5).concat([0], [...hrp].map((c) => c.charCodeAt(0) & 31));
}
export function bech32Encode(hrp, data) {
  const groups = [];
  let acc = 0;
  let bits = 0;
  for (const byte of data) {
    acc = (acc << 8) | byte;
    bits += 8;
    while (bits >= 5) groups.push((acc >> (bits -= 5)) & 31);
  }
  if (bits > 0) groups.push((acc << (5 - bits)) & 31);
  const check = polymod(hrpExpand(hrp.toLowerCase()).concat(groups, [0, 0, 0, 0, 0, 0])) ^ 1;
  const checksum = [0, 1, 2, 3, 4, 5].map((i) => (check >>> (5 * (5 - i))) & 31);
  const text = `${hrp.toLowerCase()}1${groups.concat(checksum).map((g) => BECH32[g]).join("")}`;
  return hrp === hrp.toUpperCase() ? text.toUpperCase() : text;
}
export function bech32Data(text) {
  const lower = text.toLowerCase();
  const at = lower.lastIndexOf("1");
  const groups = [...lower.slice(at + 1, -6)].map((c) => BECH32.indexOf(c));
  const bytes = [];
  let acc = 0;
  let bits = 0;
  for (const g of groups) {
    acc = ((acc << 5) | g) & 0xfff;
    bits += 5;
    if (bits >= 8) bytes.push((acc >> (bits -= 8)) & 255);
  }
  return Buffer.from(bytes);
}
