// The page in Debian's Chromium, headless, as a person uses it: files
// chosen through the file input (or dropped, or reached by keyboard),
// text read from the page, downloads saved. Every time source is a
// loopback relay of the test chain (tests/peers/relay.mjs); the page is
// checked to reach nothing else.
//
//   bash scripts/page_test.sh        (builds the page, then runs this)

import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";

import {
  DESKTOP, FIXTURE_PAGE, GO_VECTOR, PAGE, PHONE, QUICKNET_RECORD, TEST_CHAIN, TEST_CHAIN_JSON, VESPERIN, VIEWER_IMAGE, WRAP_TOOL,
  ageKeygen, bech32Data, bech32Encode, chooseFile, chooseKey, coreMemoryBytes, duplicateIds, inspect, launchBrowser, sealInPage,
  saveSealed, submitPassword, waitForDownload,
  localInput, openPage, openState, pageText, picture, root, roundAt, roundTime, run, runPeer, sealAndSave, sealStrongWithCli, setSources,
  startRelay, startStaticHost, statusText, waitOpenState, withGenesis, withJunkStanza, withoutRecoveryLine, withQuicknetHash,
  workDir, writeFile,
} from "./support.mjs";
import { plainMoment } from "../../web/src/moments.js";

const work = workDir("test");
let browser;
const relays = [];

async function relay(args) {
  const r = await startRelay(args);
  relays.push(r);
  return r;
}

before(async () => {
  assert.ok(existsSync(PAGE), `${PAGE} is missing: run scripts/page_test.sh`);
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  await Promise.all(relays.map((r) => r.stop()));
});

// Each page must have reached loopback only, and thrown nothing.
async function done(page) {
  assert.deepEqual(page.refused, [], "the page asked for something beyond loopback");
  assert.deepEqual(page.errors, [], "the page threw");
  await page.close();
}

// The letters, with characters GBK has and one it has not.
const LETTER = "给小雨：\n银行卡放在书房第二个抽屉里，密码写在信封背面。\nLove, Mum 🌙\n";
const CLASSIC_LETTER = "给小雨：\r\n生日快乐！卡在抽屉里。\r\n";

// A device whose clock is years ahead: the page must not believe it.
const CLOCK_AHEAD = Date.UTC(2099, 0, 1);

// The public key an identity file names on its "# public key:" line, and
// its identity.
function keyOf(path) {
  const text = readFileSync(path, "utf8");
  return { recipient: /^# public key: (age1[0-9a-z]{58})$/m.exec(text)[1], identity: /^AGE-SECRET-KEY-1[0-9A-Z]{58}$/m.exec(text)[0] };
}

// Reseals the letter its key opened, in the view on show, to `moment`
// (with `key`: "same", "new", or "mine" and `recipient`); saves what the
// page offers, unless `save` is false.
async function resealInPage(page, { moment, key = "same", recipient = "", farAck = false, save = true }) {
  await page.$eval(`#reseal-key-${key}`, (e) => { e.checked = true; e.dispatchEvent(new Event("change", { bubbles: true })); });
  for (const [id, value] of [["#reseal-key-recipient", recipient], ["#reseal-moment", moment]]) {
    await page.$eval(id, (e, v) => { e.value = v; e.dispatchEvent(new Event("input", { bubbles: true })); }, value);
  }
  await page.$eval("#reseal-far-ack", (e, v) => { e.checked = v; e.dispatchEvent(new Event("change", { bubbles: true })); }, farAck);
  await page.waitForFunction(() => !document.getElementById("reseal-submit").disabled, { timeout: 20000, polling: 100 });
  await page.click("#reseal-submit");
  await page.waitForFunction(() => document.getElementById("reseal-done") !== null, { timeout: 60000, polling: 100 });
  if (!save) return null;
  const saved = await saveSealed(page, "reseal-");
  saved.line = await page.$eval("#reseal-done", (e) => e.innerText);
  return saved;
}

// The drand requests a relay answered from `since` (seconds since 1970) on.
async function requestsSince(r, since) {
  return (await r.requests()).filter((q) => q.at >= since);
}

// Waits until the relay has answered `times` requests for paths ending in
// `tail`: the page has looked at the network again.
async function askedAgain(r, tail, times, timeout = 30000) {
  const until = Date.now() + timeout;
  for (;;) {
    const asked = (await r.requests()).filter((q) => q.path.endsWith(tail)).length;
    if (asked >= times) return;
    if (Date.now() > until) throw new Error(`the page asked ${tail} ${asked} times, not ${times}, within ${timeout} ms`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// ---------------------------------------------------------------------------
describe("a strong letter sealed in the page", () => {
  // Sealed for 2029-06-01 12:00 UTC: a round the test relay reaches only
  // when the test says so.
  const opens = Date.UTC(2029, 5, 1, 12, 0, 0) / 1000;
  const round = roundAt(opens);
  let good;
  let sealed;       // {exe, age, line} without a password
  let withPassword; // the same with the password "月光 moon"
  let keyed;        // the same sealed by the command line with a recovery key

  before(async () => {
    good = await relay(["--latest", String(round - 1)]);
    const page = await openPage(browser);
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    sealed = await sealAndSave(page, { letter: LETTER, moment: localInput(opens) });
    withPassword = await sealAndSave(page, { letter: LETTER, moment: localInput(opens), password: "月光 moon" });
    await picture(page, "desktop-sealed");
    await done(page);
    keyed = await sealStrongWithCli(work, "keyed", { letter: LETTER, opens, relays: [good.url],
      recoveryKey: (await ageKeygen(work, "keyed-key")).recipient });
  });

  test("the Windows file is the viewer image, an age file locked to the round, and the tail naming the relay", () => {
    const exe = readFileSync(sealed.exe);
    const image = readFileSync(VIEWER_IMAGE);
    assert.ok(exe.subarray(0, image.length).equals(image), "the file starts with the viewer image");
    assert.equal(exe.subarray(exe.length - 8).toString("latin1"), "VSPSTRG1");
    const age = readFileSync(sealed.age);
    assert.ok(exe.subarray(image.length, image.length + age.length).equals(age), "the age file follows the image, byte for byte");
    assert.match(age.toString("latin1"), new RegExp(`^age-encryption\\.org/v1\\n-> tlock ${round} ${TEST_CHAIN.hash}\\n`));
    const tail = exe.subarray(image.length + age.length, exe.length - 16).toString("utf8");
    assert.match(tail, new RegExp(`^vesperin-strong 2\\n[^]*\\ngroup-hash [0-9a-f]{64}\\nbeacon-id vesperin-test\\npassword none\\nrelay ${good.url}\\n$`));
    assert.match(readFileSync(withPassword.exe).toString("latin1"), /\npassword scrypt\nrelay /);
    assert.match(sealed.line, new RegExp(`round ${round}`));
  });

  test("one period before its round it is too early; it opens by itself when the relay reaches the round", async () => {
    await good.control({ latest: round - 1 });
    const page = await openPage(browser);
    await chooseFile(page, sealed.exe);
    await waitOpenState(page, "too-early");
    const early = await statusText(page);
    assert.match(early, /Not yet/);
    assert.match(early, /1 June 2029/, "the moment in the reader's zone");
    assert.match(early, /Beijing time \(GMT\+8\): 1 June 2029 at 20:00:00|Beijing time \(GMT\+8\): 1 June 2029, 20:00:00/);
    assert.match(early, /Time left/);
    assert.ok(!(await pageText(page)).includes("银行卡"), "nothing of the letter before the round");
    await picture(page, "desktop-too-early");
    await good.control({ latest: round });
    await waitOpenState(page, "open", 40000);
    assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
    await picture(page, "desktop-open");
    await done(page);
  });

  test("a device clock years ahead opens nothing before its round, asked again and again", async () => {
    await good.control({ latest: round - 1 });
    const page = await openPage(browser, { deviceClock: CLOCK_AHEAD });
    assert.equal(await page.evaluate(() => new Date().getUTCFullYear()), 2099, "the page sees the device's clock in 2099");
    const before = (await good.requests()).filter((q) => q.path.endsWith(`/public/${round}`)).length;
    await chooseFile(page, sealed.exe);
    await waitOpenState(page, "too-early");
    await askedAgain(good, `/public/${round}`, before + 2);
    assert.equal(await openState(page), "too-early");
    assert.ok(!(await pageText(page)).includes("银行卡"), "nothing of the letter before the round");
    await good.control({ latest: round });
    await waitOpenState(page, "open", 40000);
    assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
    await done(page);
  });

  test("the right password opens it; a wrong one says so and shows nothing", async () => {
    await good.control({ latest: round });
    const page = await openPage(browser);
    await chooseFile(page, withPassword.exe);
    await waitOpenState(page, "password");
    assert.equal(await page.evaluate(() => document.activeElement.id), "password-entry", "the password field has the focus");
    assert.equal(await submitPassword(page, "moon"), "wrong");
    assert.match(await statusText(page), /Wrong password/);
    assert.ok(!(await pageText(page)).includes("银行卡"));
    await picture(page, "desktop-wrong-password");
    await page.type("#password-entry", "月光 moon");
    await page.click("#password-submit");
    await waitOpenState(page, "open", 30000);
    assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
    await done(page);
  });

  // A changed byte (`at`), or a hostile file made from genuine ones
  // (`make`, from the sealed file and one sealed with a recovery key): each
  // damaged, and those known from the file alone before any relay is asked
  // (`asked`: the requests the relay gets).
  const tamperCases = [
    { name: "a byte of the letter's ciphertext", at: (exe, image, age) => image + age - 40, state: "error", cause: /fails its check/ },
    // The tail's first line: the relay lines may change without a trace
    // (a wrong relay only fails to answer), its structure may not.
    { name: "a byte of the tail", at: (exe, image, age) => image + age + 3, state: "error", cause: /changed or is incomplete/, asked: 0 },
    { name: "the footer", at: (exe) => exe - 3, state: "error", cause: /no sealed letter is inside|neither a program/, asked: 0 },
    { name: "a forged chain (quicknet's hash beside the test chain's key)", make: (exe) => withQuicknetHash(exe), state: "error",
      cause: /The drand chain the file names does not match its own hash/, asked: 0 },
    { name: "an X25519 stanza the tail names no recovery key for", make: (exe, keyed) => withoutRecoveryLine(keyed), state: "error",
      cause: /The letter's time lock has other keys beside it/, asked: 0 },
    { name: "a 5 MB junk stanza in the age header", make: (exe) => withJunkStanza(exe), state: "error",
      cause: /The letter's time lock \(its age header\) has been changed/, asked: 0 },
  ];
  for (const c of tamperCases) {
    test(`${c.at ? `a changed byte in ${c.name}` : c.name}: damaged, and nothing of the letter`, async () => {
      await good.control({ latest: round });
      let exe = Buffer.from(readFileSync(sealed.exe));
      if (c.at) {
        exe[c.at(exe.length, readFileSync(VIEWER_IMAGE).length, readFileSync(sealed.age).length)] ^= 0x01;
      } else {
        exe = c.make(exe, readFileSync(keyed));
      }
      const path = writeFile(work, `tampered-${c.name.replaceAll(" ", "-")}.exe`, exe);
      const since = Date.now() / 1000;
      const page = await openPage(browser);
      await chooseFile(page, path);
      await waitOpenState(page, c.state);
      assert.match(await statusText(page), c.cause);
      assert.ok(!(await pageText(page)).includes("银行卡"));
      if (c.asked !== undefined) assert.equal((await requestsSince(good, since)).length, c.asked);
      if (c.name.startsWith("a byte of the letter")) await picture(page, "desktop-damaged");
      await done(page);
    });
  }

  test("relays down, silent, refusing or lying: each named, within the bound, and the answers that do not verify said apart", async () => {
    const silent = await relay(["--latest", String(round), "--mode", "hang"]);
    const closing = await relay(["--latest", String(round), "--mode", "close"]);
    const failing = await relay(["--latest", String(round), "--mode", "error-500"]);
    const forging = await relay(["--latest", String(round), "--mode", "wrong-key"]);
    const misround = await relay(["--latest", String(round), "--mode", "wrong-round"]);
    await good.control({ latest: round, mode: "not-json" });
    try {
      const page = await openPage(browser);
      await setSources(page, { relays: [silent.url, closing.url, failing.url, forging.url, misround.url] });
      const started = Date.now();
      await chooseFile(page, sealed.exe);
      await waitOpenState(page, "error", 40000);
      const took = Date.now() - started;
      // One 15 s wait for all relays, not 15 s each; the margin is a loaded machine's.
      assert.ok(took <= 25000, `gave up after ${took} ms`);
      const text = await statusText(page);
      // Some relays answered with beacons that do not verify, the others not at all: both are said.
      assert.match(text, /No time source gave a beacon that verifies/);
      assert.match(text, /Some relays answered, but their answers cannot be verified \(the signature is wrong\); the others gave no beacon: check the network connection/);
      for (const [r, cause] of [[silent, /gave no answer in time|gave no answer/], [closing, /cannot be reached/],
        [failing, /HTTP 500/], [forging, /does not verify/], [misround, /does not verify/], [good, /does not verify/]]) {
        const line = text.split("\n").find((l) => l.includes(r.url));
        assert.ok(line, `${r.url} is named`);
        assert.match(line, cause);
      }
      assert.ok(!(await pageText(page)).includes("银行卡"));
      await picture(page, "desktop-no-network");
      // Back up: "Try again" opens it.
      await good.control({ mode: "ok" });
      await page.$$eval("#status button", (buttons) => buttons.find((b) => /Try again/.test(b.textContent)).click());
      await waitOpenState(page, "open", 40000);
      await done(page);
    } finally {
      await good.control({ mode: "ok" });
    }
  });

  // A relay a letter names, or anyone on the path to an http:// one, may
  // answer without end. The page reads no more of it than the core's cap
  // (the command line's 1 MiB), names the relay for it, passes on at once
  // and stays small: what the relay sent bounds what the tab could hold,
  // and the core's memory, which never shrinks, is never given more.
  test("a relay that answers without end: cut off at the cap, named, passed over, and the page stays small", async () => {
    const flooding = await relay(["--latest", String(round), "--mode", "flood"]);
    await good.control({ latest: round, mode: "close" });
    try {
      const page = await openPage(browser);
      const before = await coreMemoryBytes(page);
      await setSources(page, { relays: [flooding.url] });
      await chooseFile(page, sealed.exe);
      await waitOpenState(page, "error", 40000);
      const text = await statusText(page);
      assert.match(text, /No time source answered/);
      assert.match(text.split("\n").find((l) => l.includes(flooding.url)), /answered with more than 1\.0 MB; the page stopped reading/);
      assert.match(text.split("\n").find((l) => l.includes(good.url)), /cannot be reached/);
      let sent = [];
      for (let i = 0; i < 100; i++) {
        sent = (await flooding.requests()).filter((q) => q.answer === "flood").map((q) => q.sent);
        if (sent.length > 0 && sent.every((n) => n !== undefined)) break;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      assert.equal(sent.length, 1, "the relay was asked once");
      assert.ok(sent[0] < 32 << 20, `the relay sent ${sent[0]} bytes before the page stopped it`);
      const after = await coreMemoryBytes(page);
      assert.ok(after - before < 4 << 20, `the core's memory grew from ${before} to ${after} bytes`);
      // The next relay costs nothing more: with the good relay back, it opens.
      await good.control({ mode: "ok" });
      await page.$$eval("#status button", (buttons) => buttons.find((b) => /Try again/.test(b.textContent)).click());
      await waitOpenState(page, "open", 40000);
      assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
      await done(page);
    } finally {
      await good.control({ mode: "ok" });
    }
  });

  test("relays that all answer with beacons that do not verify: no advice to check the network, in both languages; silence keeps it", async () => {
    const forging = await relay(["--latest", String(round), "--mode", "wrong-key"]);
    const misround = await relay(["--latest", String(round), "--mode", "wrong-round"]);
    const closing = await relay(["--latest", String(round), "--mode", "close"]);
    await good.control({ latest: round, mode: "wrong-key" });
    try {
      const page = await openPage(browser);
      await setSources(page, { relays: [forging.url, misround.url] });
      await chooseFile(page, sealed.exe);
      await waitOpenState(page, "error", 25000);
      const en = await statusText(page);
      assert.match(en, /No time source gave a beacon that verifies/);
      assert.match(en, /The relays answered, but their answers cannot be verified \(the signature is wrong\), so the opening time cannot be confirmed\. Try again later/);
      assert.doesNotMatch(en, /network connection|No time source answered/);
      await page.click("#lang");
      const zh = await statusText(page);
      assert.match(zh, /没有时间源给出能验证的信标/);
      // The strong viewer's words for the same case, with the page's name for its servers.
      assert.match(zh, /中继的回答无法验证（签名不对），所以无法确认开启时间。请稍后再试/);
      assert.doesNotMatch(zh, /请检查网络连接|没有时间源应答/);
      assert.ok(!(await pageText(page)).includes("银行卡"));
      // Relays that close every connection: that is the network's doing.
      await good.control({ mode: "close" });
      await setSources(page, { relays: [closing.url] });
      await page.waitForFunction(() => /没有时间源应答/.test(document.getElementById("status").innerText), { timeout: 25000, polling: 100 });
      assert.match(await statusText(page), /请检查网络连接。/);
      assert.doesNotMatch(await statusText(page), /无法验证/);
      await page.click("#lang");
      assert.match(await statusText(page), /No time source answered[^]*Check the network connection\./);
      await done(page);
    } finally {
      await good.control({ mode: "ok" });
    }
  });

  test("a forged beacon first, then a good relay: the letter opens", async () => {
    const forging = await relay(["--latest", String(round), "--mode", "wrong-key"]);
    const page = await openPage(browser);
    await setSources(page, { relays: [forging.url] });
    await chooseFile(page, sealed.exe);
    await waitOpenState(page, "open", 30000);
    await done(page);
  });

  test("its age file opens in the page too", async () => {
    const page = await openPage(browser);
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    await chooseFile(page, withPassword.age);
    await waitOpenState(page, "password");
    assert.equal(await submitPassword(page, "月光 moon"), "open");
    assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
    await done(page);
  });
});

// ---------------------------------------------------------------------------
// A letter with files: the words first, then each file with its name and
// size, photos and players where its first bytes make it one the browser
// shows, and each saved on its own or all at once as the letter's ZIP;
// nothing of a letter run or shown as a page. Sealed in the page with
// files, names the core refuses named before sealing. An archive that does
// not read is a damaged letter, nothing of it shown or offered.

// A WAV recording of `seconds` of a quiet tone, 8 kHz mono.
function wavBytes(seconds) {
  const samples = 8000 * seconds;
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write("RIFF", 0, "latin1");
  wav.writeUInt32LE(36 + samples * 2, 4);
  wav.write("WAVEfmt ", 8, "latin1");
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(8000, 24);
  wav.writeUInt32LE(16000, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write("data", 36, "latin1");
  wav.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) wav.writeInt16LE(Math.round(3000 * Math.sin((2 * Math.PI * 440 * i) / 8000)), 44 + i * 2);
  return wav;
}

// The downloads a click on each of `ids` gave: [{name, bytes}].
async function saveEach(page, ids) {
  const saved = [];
  for (const id of ids) {
    const before = page.saved.length;
    await page.click(`#${id}`);
    const download = await waitForDownload(page, before);
    saved.push({ name: download.name, bytes: readFileSync(download.path) });
  }
  return saved;
}

describe("a letter with files", () => {
  const opens = Date.UTC(2025, 5, 1, 12, 0, 0) / 1000;
  const round = roundAt(opens);
  const dir = workDir("files");
  let good;
  let key;      // the recovery key the letter names, so that age -d gives its ZIP
  let sealed;   // the letter with a photo, a recording, a text and three files never shown
  let zip;      // its innermost plain text, as age -d -i gives it
  let attached; // [{name, bytes}] in the order sealed
  let hostile;  // hostile_zip_tool's letters: {slug: path}

  before(async () => {
    good = await relay(["--latest", String(round)]);
    // A photo of a few MB: a fractal, at a quality that keeps it large.
    const photo = join(dir, "全家福 2025.jpg");
    const made = await run("convert", ["-seed", "7", "-size", "1800x1200", "plasma:fractal", "-quality", "98", photo]);
    assert.equal(made.status, 0, made.stderr);
    assert.ok(readFileSync(photo).length > 1000000, "the photo is of a few MB");
    const files = [
      [photo, null],
      [join(dir, "recording.wav"), wavBytes(2)],
      [join(dir, "给你的话.txt"), Buffer.from("生日快乐！\n", "utf8")],
      [join(dir, "page.html"), Buffer.from("<html><body><script>document.title='ran'</script><img src=x onerror=alert(1)></body></html>")],
      [join(dir, "drawing.svg"), Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><script>alert(1)</script></svg>')],
      [join(dir, "tool.exe"), Buffer.concat([Buffer.from("MZ"), Buffer.alloc(500, 1)])],
      // A program whose name says photo: its bytes say otherwise.
      [join(dir, "photo.jpg.exe.jpg"), Buffer.concat([Buffer.from("MZ"), Buffer.alloc(100, 2)])],
    ];
    for (const [path, bytes] of files) if (bytes) writeFileSync(path, bytes);
    attached = files.map(([path]) => ({ name: path.slice(dir.length + 1), bytes: readFileSync(path) }));
    key = await ageKeygen(dir, "files-key");
    sealed = await sealStrongWithCli(dir, "with-files", {
      letter: LETTER, opens, relays: [good.url], recoveryKey: key.recipient, attach: files.map(([path]) => path),
    });
    const exported = await run(VESPERIN, ["export", sealed, "-o", join(dir, "with-files.age")]);
    assert.equal(exported.status, 0, exported.stderr);
    const decrypted = await run("age", ["-d", "-i", key.path, "-o", join(dir, "with-files.zip"), join(dir, "with-files.age")]);
    assert.equal(decrypted.status, 0, decrypted.stderr);
    zip = readFileSync(join(dir, "with-files.zip"));
    const tool = await run(join(root, "build/native/hostile_zip_tool"), ["--out", dir, "--viewer", VIEWER_IMAGE, "--chain-info",
      writeFile(dir, "chain.json", TEST_CHAIN_JSON), "--round", String(round), "--relay", good.url]);
    assert.equal(tool.status, 0, tool.stderr);
    hostile = Object.fromEntries(readFileSync(join(dir, "hostile_zips.tsv"), "utf8").trim().split("\n").slice(1)
      .map((line) => line.split("\t")[0]).map((slug) => [slug, join(dir, `${slug}.exe`)]));
  });

  test("the words, then each file: the photo shown, the recording's player, each saved byte for byte, the ZIP as age gives it", async () => {
    for (const file of [sealed, join(dir, "with-files.age")]) {
      const page = await openPage(browser);
      await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
      await chooseFile(page, file);
      await waitOpenState(page, "open");
      assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
      assert.match(await page.$eval("#letter-files h3", (e) => e.textContent), /^Files with the letter: 7, /);
      // Each name as text, in the order sealed.
      const names = await page.$$eval(".letter-file .file-name", (all) => all.map((e) => e.textContent));
      assert.deepEqual(names, attached.map((a) => a.name));
      await page.waitForFunction(() => document.getElementById("file-shown-0").complete, { timeout: 20000, polling: 100 });
      assert.equal(await page.$eval("#file-shown-0", (e) => [e.tagName, e.naturalWidth, e.naturalHeight].join(" ")), "IMG 1800 1200");
      assert.equal(await page.$eval("#file-shown-1", (e) => e.tagName), "AUDIO");
      // Nothing else is shown: the text, the web page, the drawing and the
      // programs are only offered to save; no frame or object anywhere.
      assert.deepEqual(await page.$$eval("[id^=file-shown-]", (all) => all.map((e) => e.id)), ["file-shown-0", "file-shown-1"]);
      assert.equal(await page.$$eval("iframe, object, embed, frame, img:not(.file-photo), video", (all) => all.length), 0);
      assert.equal(await page.$$eval("audio, img", (all) => all.map((e) => new URL(e.src).protocol).join(" ")), "blob: blob:");
      const saved = await saveEach(page, attached.map((_, i) => `save-file-${i}`));
      assert.deepEqual(saved.map((s) => s.name), attached.map((a) => a.name));
      saved.forEach((s, i) => assert.ok(s.bytes.equals(attached[i].bytes), `${s.name} saved byte for byte`));
      const [whole] = await saveEach(page, ["save-zip"]);
      assert.equal(whole.name, "with-files.zip");
      assert.ok(whole.bytes.equals(zip), "the ZIP is the letter's innermost plain text");
      assert.equal(await page.title(), "Vesperin letters", "no script of the letter ran");
      if (file === sealed) await picture(page, "desktop-letter-files");
      // Closing the letter revokes its photos' and players' URLs.
      const url = await page.$eval("#file-shown-0", (e) => e.src);
      const loads = (u) => new Promise((resolve) => {
        const image = new Image();
        image.onload = () => resolve("loads");
        image.onerror = () => resolve("revoked");
        image.src = u;
      });
      assert.equal(await page.evaluate(loads, url), "loads");
      await page.click("#open-another");
      await waitOpenState(page, "idle");
      assert.equal(await page.evaluate(loads, url), "revoked");
      await done(page);
    }
  });

  test("in Chinese and at a phone's width: names wrap, the photo fits", async () => {
    const page = await openPage(browser, { viewport: PHONE, lang: "zh" });
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    await chooseFile(page, sealed);
    await waitOpenState(page, "open");
    assert.match(await page.$eval("#letter-files h3", (e) => e.textContent), /^信里附的文件：7 个，共 /);
    assert.equal(await page.$eval("#save-file-2", (e) => e.textContent), "保存");
    await page.waitForFunction(() => document.getElementById("file-shown-0").complete, { timeout: 20000, polling: 100 });
    const widths = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      photo: document.getElementById("file-shown-0").getBoundingClientRect().right,
      widest: Math.max(...[...document.querySelectorAll("#letter-files *")].map((e) => e.getBoundingClientRect().right)),
    }));
    assert.ok(widths.page <= PHONE.width, `the page is ${widths.page} px wide`);
    assert.ok(widths.photo <= PHONE.width && widths.widest <= PHONE.width, JSON.stringify(widths));
    await picture(page, "phone-letter-files");
    await done(page);
  });

  test("opened with its key and resealed: the files go with it", async () => {
    const behind = await relay(["--latest", String(round - 1)]);
    const photo = writeFile(dir, "照片.jpg", Buffer.from([0xff, 0xd8, 9, 9]));
    const keyed = await sealStrongWithCli(dir, "keyed", { letter: LETTER, opens, relays: [behind.url], recoveryKey: key.recipient, attach: [photo] });
    const page = await openPage(browser);
    await chooseFile(page, keyed);
    await waitOpenState(page, "too-early");
    await chooseKey(page, key.path);
    await waitOpenState(page, "open");
    assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
    assert.match(await page.$eval("#letter-files h3", (e) => e.textContent), /^Files with the letter: 1, /);
    // A year after its round by the test chain's time: no far-day warning.
    const resealed = await resealInPage(page, { moment: localInput(Date.UTC(2026, 6, 1, 12) / 1000) });
    await done(page);
    assert.equal((await inspect(resealed.exe)).files, true);
    const out = join(dir, "resealed-files");
    const opened = await run(VESPERIN, ["open", resealed.exe, "--identity", key.path, "--files", out]);
    assert.equal(opened.status, 0, opened.stderr);
    assert.equal(opened.stdout.toString("utf8"), LETTER);
    assert.deepEqual(readFileSync(join(out, "照片.jpg")), readFileSync(photo));
  });

  test("a letter without files has no files' part", async () => {
    const plain = await sealStrongWithCli(dir, "plain", { letter: LETTER, opens, relays: [good.url] });
    const page = await openPage(browser);
    await chooseFile(page, plain);
    await waitOpenState(page, "open");
    assert.equal(await page.$("#letter-files"), null);
    await done(page);
  });

  test("each hostile archive sealed as a letter with files is damaged, nothing of it shown or offered", async () => {
    const slugs = Object.keys(hostile);
    assert.ok(slugs.length > 50);
    for (const slug of slugs) {
      const page = await openPage(browser);
      await chooseFile(page, hostile[slug]);
      if (slug === "genuine") {
        await waitOpenState(page, "open");
        assert.ok(await page.$("#letter-files"), slug);
      } else {
        await waitOpenState(page, "error");
        const text = await statusText(page);
        assert.match(text, /The letter says it carries files, but they do not read/, `${slug}: ${text}`);
        assert.equal(await page.$("#letter"), null, slug);
        assert.equal(await page.$$eval("#letter-files, [id^=save-file-], #save-zip, audio, video, .file-photo", (all) => all.length), 0, slug);
      }
      await done(page);
    }
  });

  test("sealed in the page with files: vesperin open --files gives them byte for byte", async () => {
    const page = await openPage(browser);
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    const chosen = [join(dir, "全家福 2025.jpg"), join(dir, "recording.wav"), join(dir, "给你的话.txt")];
    await sealInPage(page, { letter: LETTER, moment: localInput(opens), age: true, exe: true });
    const input = await page.$("#attach");
    await input.uploadFile(...chosen);
    await page.waitForFunction(() => document.querySelectorAll("#attached li").length === 3, { timeout: 10000, polling: 100 });
    assert.deepEqual(await page.$$eval("#attached .file-name", (all) => all.map((e) => e.textContent)), ["全家福 2025.jpg", "recording.wav", "给你的话.txt"]);
    assert.match(await page.$eval("#attached-total", (e) => e.textContent), /^3 files, .* of at most 256\.0 MB\.$/);
    // One taken out, and put back.
    await page.click("#remove-file-1");
    assert.deepEqual(await page.$$eval("#attached .file-name", (all) => all.map((e) => e.textContent)), ["全家福 2025.jpg", "给你的话.txt"]);
    await (await page.$("#attach")).uploadFile(chosen[1]);
    await page.waitForFunction(() => document.querySelectorAll("#attached li").length === 3, { timeout: 10000, polling: 100 });
    await page.waitForFunction(() => !document.getElementById("seal-submit").disabled, { timeout: 20000, polling: 100 });
    await page.click("#seal-submit");
    await page.waitForFunction(() => document.getElementById("seal-done") !== null, { timeout: 60000, polling: 100 });
    const saved = await saveSealed(page);
    await done(page);
    assert.equal((await inspect(saved.exe)).files, true);
    for (const letter of [saved.exe, saved.age]) {
      const out = join(dir, `page-sealed-${letter === saved.exe ? "exe" : "age"}`);
      const opened = await run(VESPERIN, ["open", letter, "--files", out, "--relay", good.url, "--chain-info", join(dir, "chain.json")]);
      assert.equal(opened.status, 0, opened.stderr);
      assert.equal(opened.stdout.toString("utf8"), LETTER);
      for (const path of [chosen[0], chosen[2], chosen[1]]) {
        const name = path.slice(dir.length + 1);
        assert.ok(readFileSync(join(out, name)).equals(readFileSync(path)), `${name} byte for byte`);
      }
    }
  });

  test("names the core refuses are named with the reason before sealing, and nothing is sealed", async () => {
    const bad = workDir("bad-names");
    // The last: 106 UTF-16 units (each moon is two), 208 bytes, which Linux names.
    const names = ["CON.txt", "Photo.JPG", "photo.jpg", "LETTER.TXT", "fine.txt", `${"🌙".repeat(51)}.txt`];
    const paths = names.map((n) => writeFile(bad, n, Buffer.from("x")));
    for (const lang of ["en", "zh"]) {
      const page = await openPage(browser, { lang });
      await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
      await sealInPage(page, { letter: LETTER, moment: localInput(opens) });
      await (await page.$("#attach")).uploadFile(...paths);
      await page.waitForFunction((n) => document.querySelectorAll("#attached li").length === n, { timeout: 10000, polling: 100 }, names.length);
      const problems = await page.$$eval("#attached li", (all) => all.map((li) => {
        const p = li.querySelector(".file-problem");
        return p ? p.textContent : "";
      }));
      const want = {
        en: [/Windows device's/, /^$/, /is that of "Photo\.JPG" to Windows/, /letter\.txt/, /^$/, /longer than 100 characters/],
        zh: [/设备名/, /^$/, /和“Photo\.JPG”同名/, /letter\.txt/, /^$/, /超过 100 个字符/],
      }[lang];
      problems.forEach((p, i) => assert.match(p, want[i], `${names[i]}: ${p}`));
      assert.equal(await page.$eval("#seal-submit", (e) => e.disabled), true);
      assert.notEqual(await page.$eval("#seal-problems", (e) => e.textContent), "");
      // Taken out, the rest seals.
      for (const i of [5, 3, 2, 0]) await page.click(`#remove-file-${i}`);
      assert.equal(await page.$$eval(".file-problem", (all) => all.length), 0);
      await page.waitForFunction(() => !document.getElementById("seal-submit").disabled, { timeout: 20000, polling: 100 });
      await done(page);
    }
  });

  test("the page's Content-Security-Policy allows blob: for images and media alone", async () => {
    const html = readFileSync(PAGE, "utf8");
    const csp = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(html)[1];
    const directives = csp.split("; ").filter((d) => !d.startsWith("script-src") && !d.startsWith("style-src"));
    assert.deepEqual(directives, ["default-src 'none'", "connect-src http: https:", "img-src data: blob:", "media-src blob:",
      "base-uri 'none'", "form-action 'none'"]);
    assert.match(csp, /script-src 'sha256-[^']+' 'wasm-unsafe-eval' 'unsafe-eval'; style-src 'sha256-[^']+';/);
  });
});

// ---------------------------------------------------------------------------
// The recovery key a sealer keeps: made on the device or pasted, named in
// the sealed file, opening the letter at any time without a relay, and
// sealing it again to a new moment.
describe("the recovery key", () => {
  const opens = Date.UTC(2029, 5, 1, 12, 0, 0) / 1000;
  const round = roundAt(opens);
  const dir = workDir("recovery");
  let good;
  let made;    // sealed with a new key: {exe, age, key, names, line, offer}
  let locked;  // the same with the password "月光 moon"
  let mine;    // {sealed, key: {path, recipient}}: age-keygen's recipient pasted

  before(async () => {
    good = await relay(["--latest", String(round - 1)]);
    const page = await openPage(browser);
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    made = await sealAndSave(page, { letter: LETTER, moment: localInput(opens), key: "new" });
    made.offer = await page.$eval("#seal-status", (e) => e.innerText);
    await picture(page, "desktop-sealed-with-key");
    locked = await sealAndSave(page, { letter: LETTER, moment: localInput(opens), password: "月光 moon", key: "new" });
    const key = await ageKeygen(dir, "mine");
    mine = { key, sealed: await sealAndSave(page, { letter: LETTER, moment: localInput(opens), key: "mine", recipient: key.recipient }) };
    await done(page);
  });

  test("a new key is offered as a file to keep, as age-keygen writes one, named by its key, and the sealed file names its public key", async () => {
    const { recipient, identity } = keyOf(made.key);
    // The core names the file and writes its words: each key's file apart
    // from the next, matched with its letters by the start of the key.
    assert.equal(made.names.key, `vesperin-recovery-key_keep-it_never-give-it-to-the-recipient_${recipient.slice(0, 12)}.txt`);
    assert.notEqual(locked.names.key, made.names.key);
    assert.match(made.offer, /Save this recovery key now[^]*never give it to the recipient/);
    const text = readFileSync(made.key, "utf8");
    const lines = text.split("\n");
    assert.match(lines[0], /^# Vesperin recovery key \(an age identity file\), made by the Vesperin page on \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\+0[12]:00 \(that device's clock\)\.$/);
    assert.match(lines[2], /^# So keep it yourself[^]*never give it to a letter's recipient/);
    assert.match(lines[3], /^# To open a letter with it: open the sealed file in the page vesperin\.html/);
    assert.deepEqual(lines.slice(4), [`# public key: ${recipient}`, identity, ""]);
    // age-keygen works out the same public key from the identity.
    assert.equal((await run("age-keygen", ["-y", made.key])).stdout.toString().trim(), recipient);
    const report = await inspect(made.exe);
    assert.equal(report.recovery, true);
    assert.equal(report.recovery_recipient, recipient);
    assert.ok(made.offer.includes(`The recovery key the letter names: ${recipient}`), made.offer);
    assert.match(readFileSync(made.age).toString("latin1"), /^age-encryption\.org\/v1\n-> tlock \d+ [0-9a-f]{64}\n[^]*\n-> X25519 /);
    // Each seal makes a key of its own.
    assert.notEqual(keyOf(locked.key).recipient, recipient);
  });

  test("before its round the key file opens it, and no relay is asked once the key is given; so does vesperin open --identity", async () => {
    await good.control({ latest: round - 1 });
    const page = await openPage(browser);
    await chooseFile(page, made.exe);
    await waitOpenState(page, "too-early");
    const { recipient } = keyOf(made.key);
    // Addressed to the sealer, who kept the key: never read as an invitation
    // to ask the sealer for it.
    const early = await statusText(page);
    assert.ok(early.includes(`The sealer kept a recovery key for this letter (${recipient}). If you are the sealer and hold the recovery key you kept when you sealed it, you can open the letter with it now`), early);
    assert.doesNotMatch(early, /whoever holds it can open/i);
    await picture(page, "desktop-too-early-with-key");
    const requested = page.requested.length;
    const since = Date.now() / 1000;
    await chooseKey(page, made.key);
    await waitOpenState(page, "open");
    assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
    assert.match(await statusText(page), /opened with the recovery key \(due 1 June 2029/);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.deepEqual(await requestsSince(good, since), [], "the relay was asked after the key was given");
    assert.deepEqual(page.requested.slice(requested).filter((u) => /^https?:/.test(u)), [], "the page asked for something after the key");
    await picture(page, "desktop-opened-with-key");
    await done(page);
    for (const file of [made.exe, made.age]) {
      const opened = await run(VESPERIN, ["open", file, "--identity", made.key]);
      assert.equal(opened.status, 0, opened.stderr);
      assert.equal(opened.stdout.toString("utf8"), LETTER);
    }
  });

  test("with a password: the key opens the lock, then the password as for any letter", async () => {
    await good.control({ latest: round - 1 });
    const page = await openPage(browser);
    await chooseFile(page, locked.exe);
    await waitOpenState(page, "too-early");
    await chooseKey(page, locked.key);
    await waitOpenState(page, "password");
    assert.match(await statusText(page), /The recovery key opened the time lock: type the password/);
    assert.equal(await submitPassword(page, "moon"), "wrong");
    assert.ok(!(await pageText(page)).includes("银行卡"));
    assert.equal(await submitPassword(page, "月光 moon"), "open");
    assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
    await done(page);
    const password = writeFile(dir, "password.txt", "月光 moon\n");
    const opened = await run(VESPERIN, ["open", locked.exe, "--identity", locked.key, "--password-file", password]);
    assert.equal(opened.status, 0, opened.stderr);
    assert.equal(opened.stdout.toString("utf8"), LETTER);
  });

  test("a recipient pasted from age-keygen: the file names it, and age-keygen's identity opens it in the page and in vesperin", async () => {
    assert.equal(mine.sealed.key, undefined, "no key file is offered for one's own key");
    assert.equal((await inspect(mine.sealed.exe)).recovery_recipient, mine.key.recipient);
    await good.control({ latest: round - 1 });
    const page = await openPage(browser);
    await chooseFile(page, mine.sealed.exe);
    await waitOpenState(page, "too-early");
    await chooseKey(page, mine.key.path);
    await waitOpenState(page, "open");
    assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
    await done(page);
    const opened = await run(VESPERIN, ["open", mine.sealed.age, "--identity", mine.key.path]);
    assert.equal(opened.status, 0, opened.stderr);
    assert.equal(opened.stdout.toString("utf8"), LETTER);
  });

  // What is given as the key, and what the page says of it; each leaves
  // the letter unshown.
  const wrongKeys = [
    { name: "another age key", file: async () => (await ageKeygen(dir, "another")).path,
      title: /This key does not open this letter/, cause: /not the key kept when the letter was sealed/ },
    { name: "a text file", file: () => writeFile(dir, "notes.txt", "shopping: milk\n"),
      title: /Not a recovery key file/, cause: /Line 1 is neither a comment \(starting with #\) nor an age secret key/ },
    // A character of the identity changed for another of Bech32's: its checksum fails.
    { name: "the key with a character changed", file: () => writeFile(dir, "changed.txt",
      readFileSync(made.key, "utf8").replace(/(AGE-SECRET-KEY-1.{20})(.)/, (_, head, c) => head + (c === "Q" ? "P" : "Q"))),
    title: /Not a recovery key file/, cause: /Line 6 looks like an age secret key but does not read/ },
    { name: "comments only", file: () => writeFile(dir, "comments.txt", "# nothing here\n\n"),
      title: /Not a recovery key file/, cause: /holds no secret key/ },
    { name: "a large file", file: () => writeFile(dir, "large.bin", Buffer.alloc(70000, 0x41)),
      title: /Not a recovery key file/, cause: /too large to be a key file/ },
  ];
  for (const c of wrongKeys) {
    test(`${c.name} given as the key: named beside the wait, nothing of the letter, and the wait goes on`, async () => {
      const path = await c.file();
      await good.control({ latest: round - 1 });
      const page = await openPage(browser);
      await chooseFile(page, made.exe);
      await waitOpenState(page, "too-early");
      await chooseKey(page, path);
      await page.waitForSelector("#key-problem", { timeout: 20000 });
      assert.equal(await openState(page), "too-early", "a key that opens nothing leaves the letter waiting");
      const text = await page.$eval("#key-problem", (e) => e.innerText);
      assert.match(text, c.title);
      assert.match(text, c.cause);
      assert.match(text, /Nothing of the letter was shown\. The page keeps waiting/);
      assert.ok(!(await pageText(page)).includes("银行卡"));
      if (c.name === "another age key") {
        await picture(page, "desktop-wrong-key");
        // The wait went on: at its round the letter opens by itself.
        await good.control({ latest: round });
        await waitOpenState(page, "open", 40000);
        assert.match(await statusText(page), /opened 1 June 2029/);
      } else {
        // The right key still opens it.
        await chooseKey(page, made.key);
        await waitOpenState(page, "open");
        assert.match(await statusText(page), /opened with the recovery key/);
      }
      assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
      await done(page);
    });
  }

  // Every id once, through sealing with a new key, a letter too early with
  // its key, a wrong key, the key opening it, a reseal with a new key, and
  // a password letter's reseal form.
  test("the page's ids stay unique through seal, open, key and reseal", async () => {
    await good.control({ latest: round - 1 });
    const page = await openPage(browser);
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    const unique = async (where) => assert.deepEqual(await duplicateIds(page), [], where);
    await unique("idle");
    await sealAndSave(page, { letter: LETTER, moment: localInput(opens), key: "new" });
    await unique("sealed with a new key");
    await page.click("#tab-open");
    await chooseFile(page, made.exe);
    await waitOpenState(page, "too-early");
    await unique("too early");
    await chooseKey(page, (await ageKeygen(dir, "ids-other")).path);
    await page.waitForSelector("#key-problem", { timeout: 20000 });
    await unique("a wrong key");
    await chooseKey(page, made.key);
    await waitOpenState(page, "open");
    await unique("opened by the key, with the reseal form");
    await resealInPage(page, { moment: localInput(opens + 86400), key: "new" });
    await unique("resealed with a new key");
    await resealInPage(page, { moment: localInput(opens + 2 * 86400), key: "mine", recipient: mine.key.recipient });
    await unique("resealed with a pasted key");
    await chooseFile(page, locked.exe);
    await waitOpenState(page, "too-early");
    await chooseKey(page, locked.key);
    await waitOpenState(page, "password");
    await unique("the password, with the reseal form");
    await done(page);
  });

  // The page offers a new key's file once: until it is saved, sealing
  // again, saving the letter alone and leaving the page each warn first.
  test("a new key not saved is warned of: saving only the letter, sealing again, leaving the page", async () => {
    await good.control({ latest: round - 1 });
    const page = await openPage(browser);
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    await sealInPage(page, { letter: LETTER, moment: localInput(opens), key: "new" });
    await page.click("#seal-submit");
    await page.waitForSelector("#seal-done", { timeout: 60000 });
    const named = await page.$eval("#named-recipient", (e) => e.innerText);
    assert.equal(await page.$("#key-unsaved"), null, "no warning before anything is done");

    let before = page.saved.length;
    await page.click("#save-exe");
    await waitForDownload(page, before);
    assert.match(await page.$eval("#key-unsaved", (e) => e.innerText), /The letter is saved, its recovery key is not/);

    await page.click("#seal-submit");
    assert.match(await page.$eval("#key-unsaved", (e) => e.innerText), /sealing again drops it for good/);
    assert.equal(await page.$eval("#named-recipient", (e) => e.innerText), named, "nothing was sealed again");

    const dialogs = [];
    page.on("dialog", async (dialog) => {
      dialogs.push(dialog.type());
      await dialog.dismiss();
    });
    await page.close({ runBeforeUnload: true });
    for (let i = 0; i < 100 && dialogs.length === 0; i++) await new Promise((resolve) => setTimeout(resolve, 50));
    assert.deepEqual(dialogs, ["beforeunload"], "leaving asks first");
    assert.equal(page.isClosed(), false);

    // Pressed again after the warning: sealed, and the last key is gone.
    await page.click("#seal-submit");
    await page.waitForFunction((last) => {
      const line = document.getElementById("named-recipient");
      return line !== null && line.innerText !== last;
    }, { timeout: 60000, polling: 100 }, named);
    before = page.saved.length;
    await page.click("#save-key");
    const key = await waitForDownload(page, before);
    assert.equal(key.name, `vesperin-recovery-key_keep-it_never-give-it-to-the-recipient_${keyOf(key.path).recipient.slice(0, 12)}.txt`);
    assert.ok((await page.$eval("#named-recipient", (e) => e.innerText)).includes(keyOf(key.path).recipient));
    assert.equal(await page.$("#key-unsaved"), null, "saved: no warning");
    assert.match(await page.$eval("#save-key", (e) => e.innerText), /Recovery key saved \(vesperin-recovery-key_/);
    assert.deepEqual(page.refused, []);
    assert.deepEqual(page.errors, []);
    await page.close({ runBeforeUnload: true });
    for (let i = 0; i < 100 && !page.isClosed(); i++) await new Promise((resolve) => setTimeout(resolve, 50));
    assert.deepEqual(dialogs, ["beforeunload"], "with the key saved, leaving asks nothing");
  });

  test("a new key made for a reseal and not saved: warned of before another letter", async () => {
    await good.control({ latest: round - 1 });
    const page = await openPage(browser);
    await chooseFile(page, made.exe);
    await waitOpenState(page, "too-early");
    await chooseKey(page, made.key);
    await waitOpenState(page, "open");
    await resealInPage(page, { moment: localInput(opens + 86400), key: "new", save: false });
    await page.$$eval("#status button", (buttons) => buttons.find((b) => /Open another/.test(b.textContent)).click());
    assert.equal(await openState(page), "open", "the letter and its reseal stay");
    assert.match(await page.$eval("#reseal-key-unsaved", (e) => e.innerText), /turning to another letter drops it for good/);
    await page.$$eval("#status button", (buttons) => buttons.find((b) => /Open another/.test(b.textContent)).click());
    await waitOpenState(page, "idle");
    await done(page);
  });

  test("the key file chosen as the letter is named as such", async () => {
    const page = await openPage(browser);
    await chooseFile(page, made.key);
    await waitOpenState(page, "error");
    assert.match(await statusText(page), /This is a recovery key file, not a letter/);
    await done(page);
  });

  test("a pasted recipient is checked by the core: each fault named, a good one shown", async () => {
    const page = await openPage(browser);
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    await sealInPage(page, { letter: "x", moment: localInput(opens), key: "mine" });
    const right = mine.key.recipient;
    const changed = right.slice(0, 20) + (right[20] === "q" ? "p" : "q") + right.slice(21);
    const rows = [
      { text: "", info: /Paste your age1… public key/ },
      { text: changed, info: /checksum of this age1… key does not match/ },
      { text: right.slice(0, -1), info: /checksum of this age1… key does not match/ },
      { text: right.slice(0, 30), info: /no age public key/ },
      // u = 0 and u = 1: points of small order, whose stanza anybody could open.
      { text: bech32Encode("age", Buffer.alloc(32)), info: /no usable public key/ },
      { text: bech32Encode("age", Buffer.from([1, ...Buffer.alloc(31)])), info: /no usable public key/ },
      // Case is named as case: age takes its keys in lower case only.
      { text: right.toUpperCase(), info: /has capital letters/ },
      { text: `Age1${right.slice(4)}`, info: /has capital letters/ },
      { text: right.slice(0, 20) + right.slice(20, 30).toUpperCase() + right.slice(30), info: /has capital letters/ },
      // The secret key pasted where its public key belongs: named, and gone
      // from the field at once.
      { text: keyOf(made.key).identity, info: /What was pasted is a secret key \(AGE-SECRET-KEY-1…\)[^]*cleared from the field/, field: "" },
      { text: keyOf(made.key).identity.toLowerCase(), info: /What was pasted is a secret key/, field: "" },
      { text: "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI", info: /no age public key/ },
      { text: `  ${right}\n`, info: new RegExp(`The letter will name this key: ${right}`), enabled: true },
    ];
    for (const row of rows) {
      await page.$eval("#key-recipient", (e, v) => { e.value = v; e.dispatchEvent(new Event("input", { bubbles: true })); }, row.text);
      const info = await page.$eval("#key-info", (e) => e.innerText);
      assert.match(info, row.info, JSON.stringify(row.text));
      assert.equal(await page.$eval("#seal-submit", (e) => e.disabled), !row.enabled, JSON.stringify(row.text));
      if (row.field !== undefined) assert.equal(await page.$eval("#key-recipient", (e) => e.value), row.field, "the secret stays in the field");
    }
    await done(page);
  });

  test("opened with its key and resealed to a later round: too early until that round, then open; the same key still opens it", async () => {
    const later = opens + 30 * 86400;
    const laterRound = roundAt(later);
    await good.control({ latest: round - 1 });
    const page = await openPage(browser);
    await chooseFile(page, made.exe);
    await waitOpenState(page, "too-early");
    await chooseKey(page, made.key);
    await waitOpenState(page, "open");
    const since = Date.now() / 1000;
    const { recipient } = keyOf(made.key);
    assert.equal(await page.$eval("#reseal-key-same", (e) => e.checked), true, "the same key by default");
    assert.ok((await page.$eval("#reseal", (e) => e.innerText)).includes(`The one that opened it (${recipient})`));
    assert.ok((await page.$eval("#reseal-relays", (e) => e.innerText)).includes(good.url));
    const resealed = await resealInPage(page, { moment: localInput(later) });
    assert.equal(resealed.key, undefined, "no new key");
    assert.match(resealed.line, new RegExp(`round ${laterRound}`));
    await picture(page, "desktop-resealed");
    assert.deepEqual(await requestsSince(good, since), [], "resealing asks no relay");
    await done(page);

    const report = await inspect(resealed.exe);
    assert.equal(report.recovery_recipient, recipient);
    assert.equal(Number(report.round), laterRound);
    assert.deepEqual(report.relays, [good.url]);
    await good.control({ latest: laterRound - 1 });
    const early = await run(VESPERIN, ["open", resealed.exe]);
    assert.equal(early.status, 1, early.stderr);
    const second = await openPage(browser);
    await chooseFile(second, resealed.exe);
    await waitOpenState(second, "too-early");
    assert.ok(!(await pageText(second)).includes("银行卡"));
    await good.control({ latest: laterRound });
    await waitOpenState(second, "open", 40000);
    assert.equal(await second.$eval("#letter", (e) => e.textContent), LETTER);
    await done(second);
    const byKey = await run(VESPERIN, ["open", resealed.exe, "--identity", made.key]);
    assert.equal(byKey.status, 0, byKey.stderr);
    assert.equal(byKey.stdout.toString("utf8"), LETTER);
  });

  test("a password letter resealed at its password prompt: no password asked, its layer carried over, a new key named", async () => {
    const later = opens + 60 * 86400;
    const laterRound = roundAt(later);
    await good.control({ latest: round - 1 });
    const page = await openPage(browser);
    await chooseFile(page, locked.exe);
    await waitOpenState(page, "too-early");
    await chooseKey(page, locked.key);
    await waitOpenState(page, "password");
    const resealed = await resealInPage(page, { moment: localInput(later), key: "new" });
    assert.ok(resealed.key, "the new key is offered");
    assert.match(await page.$eval("#reseal-status", (e) => e.innerText), /Save this recovery key now/);
    await done(page);
    const report = await inspect(resealed.exe);
    assert.equal(report.password_set, true);
    assert.equal(report.recovery_recipient, keyOf(resealed.key).recipient);
    const password = writeFile(dir, "password.txt", "月光 moon\n");
    const old = await run(VESPERIN, ["open", resealed.exe, "--identity", locked.key, "--password-file", password]);
    assert.equal(old.status, 9, "the old key does not open the resealed letter");
    assert.equal(old.stdout.length, 0);
    const byKey = await run(VESPERIN, ["open", resealed.exe, "--identity", resealed.key, "--password-file", password]);
    assert.equal(byKey.status, 0, byKey.stderr);
    assert.equal(byKey.stdout.toString("utf8"), LETTER);
    await good.control({ latest: laterRound });
    const second = await openPage(browser);
    await chooseFile(second, resealed.exe);
    await waitOpenState(second, "password", 40000);
    assert.equal(await submitPassword(second, "月光 moon"), "open");
    assert.equal(await second.$eval("#letter", (e) => e.textContent), LETTER);
    await done(second);
  });

  test("beyond 10 years: refused without a key; with one sealed after the warning, and the file names the key", async () => {
    await good.control({ latest: round });
    const page = await openPage(browser);
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    const far = opens + 11 * 365 * 86400;
    await sealInPage(page, { letter: LETTER, moment: localInput(far), key: "none" });
    await page.waitForFunction(() => /By the network's time/.test(document.getElementById("moment-info").innerText), { timeout: 20000, polling: 100 });
    assert.equal(await page.$eval("#seal-submit", (e) => e.disabled), true);
    assert.match(await page.$eval("#seal-problems", (e) => e.innerText), /Without a recovery key a strong letter opens at most 10 years ahead/);
    const saved = await sealAndSave(page, { letter: LETTER, moment: localInput(far), key: "new", farAck: true });
    assert.match(await page.$eval("#moment-info", (e) => e.innerText), /more than 10 years ahead: drand may well have stopped by then, and the letter would then open only with its recovery key/);
    const report = await inspect(saved.exe);
    assert.equal(Number(report.round), roundAt(far));
    assert.equal(report.recovery_recipient, keyOf(saved.key).recipient);
    await done(page);
  });
});

// ---------------------------------------------------------------------------
describe("interchangeable with drand's tlock-js and age-encryption", () => {
  // A round in the past: tlock-js refuses a round ahead of the computer's clock.
  const opens = Date.UTC(2025, 5, 1, 12, 0, 0) / 1000;
  const round = roundAt(opens);
  let good;

  before(async () => {
    good = await relay(["--latest", String(round + 100)]);
  });

  for (const password of ["", "月光 moon"]) {
    test(`a letter sealed in the page opens with tlock-js${password ? " and then age-encryption" : ""}`, async () => {
      const page = await openPage(browser);
      await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
      const saved = await sealAndSave(page, { letter: LETTER, moment: localInput(opens), password, exe: false });
      await done(page);
      const outer = await runPeer("tlock.mjs", ["decrypt", "--relay", good.url, "-i", saved.age]);
      assert.equal(outer.status, 0, outer.stderr);
      if (!password) {
        assert.equal(outer.stdout.toString("utf8"), LETTER);
        return;
      }
      const inner = writeFile(work, "inner.age", outer.stdout);
      const passphrase = writeFile(work, "passphrase", password);
      const letter = await runPeer("age.mjs", ["decrypt", "--passphrase-file", passphrase, "-i", inner]);
      assert.equal(letter.status, 0, letter.stderr);
      assert.equal(letter.stdout.toString("utf8"), LETTER);
    });
  }

  for (const password of ["", "月光 moon"]) {
    test(`a letter sealed in the page with a recovery key${password ? " and a password" : ""}: age-encryption and Debian's age open it with the key, tlock-js after its round`, async () => {
      const page = await openPage(browser);
      await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
      const saved = await sealAndSave(page, { letter: LETTER, moment: localInput(opens), password, exe: false, key: "new" });
      await done(page);
      const passphrase = writeFile(work, "passphrase", password);
      // The letter, through its password layer when it has one.
      const letterOf = async (outer, name) => {
        assert.equal(outer.status, 0, `${name}: ${outer.stderr}`);
        if (!password) return outer.stdout.toString("utf8");
        const inner = await runPeer("age.mjs", ["decrypt", "--passphrase-file", passphrase, "-i", writeFile(work, "inner.age", outer.stdout)]);
        assert.equal(inner.status, 0, inner.stderr);
        return inner.stdout.toString("utf8");
      };
      assert.equal(await letterOf(await runPeer("age.mjs", ["decrypt", "--identity", saved.key, "-i", saved.age]), "age-encryption"), LETTER);
      assert.equal(await letterOf(await run("age", ["-d", "-i", saved.key, saved.age]), "age"), LETTER);
      assert.equal(await letterOf(await runPeer("tlock.mjs", ["decrypt", "--relay", good.url, "-i", saved.age]), "tlock-js"), LETTER);
      // Another key opens nothing.
      const other = await ageKeygen(work, `other-key${password ? "-2" : ""}`);
      const refused = await runPeer("age.mjs", ["decrypt", "--identity", other.path, "-i", saved.age]);
      assert.equal(refused.status, 8, refused.stderr);
    });
  }

  for (const armor of [false, true]) {
    test(`a ${armor ? "armored" : "binary"} file tlock-js sealed opens in the page`, async () => {
      const made = await runPeer("tlock.mjs", ["encrypt", "--round", String(round), ...(armor ? ["--armor"] : [])], { input: LETTER });
      assert.equal(made.status, 0, made.stderr);
      const path = writeFile(work, `tlock-js${armor ? "-armored" : ""}.age`, made.stdout);
      const page = await openPage(browser);
      // Another chain than quicknet: its info comes from the person.
      await chooseFile(page, path);
      await waitOpenState(page, "error");
      assert.match(await statusText(page), /another drand chain/);
      await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
      await waitOpenState(page, "open", 30000);
      assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
      await done(page);
    });
  }

  test("a bare age file with other stanzas beside its lock names them while it waits", async () => {
    const made = await runPeer("tlock.mjs", ["encrypt", "--round", String(round + 1000)], { input: LETTER });
    assert.equal(made.status, 0, made.stderr);
    // Two more stanzas after the tlock one, as other tools may add them.
    const text = made.stdout.toString("latin1");
    const extra = `-> X25519 ${"A".repeat(43)}\n${"A".repeat(43)}\n-> X25519 ${"B".repeat(43)}\n${"A".repeat(43)}\n`;
    const path = writeFile(work, "others.age", Buffer.from(text.replace("\n--- ", `\n${extra}--- `), "latin1"));
    const page = await openPage(browser);
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    await chooseFile(page, path);
    await waitOpenState(page, "too-early");
    assert.match(await page.$eval("#others-note", (e) => e.textContent), /other keys \(2 × X25519\)/);
    await page.click("#lang");
    assert.match(await page.$eval("#others-note", (e) => e.textContent), /别的钥匙（2 × X25519）/);
    await done(page);
  });

  test("the Go implementation's quicknet file opens with quicknet's recorded beacon", async () => {
    const recorded = await relay(["--recorded", QUICKNET_RECORD]);
    const page = await openPage(browser);
    await setSources(page, { relays: [recorded.url] });
    await chooseFile(page, GO_VECTOR);
    await waitOpenState(page, "open", 30000);
    assert.equal(await page.$eval("#letter", (e) => e.textContent), "hello world");
    await done(page);
  });
});

// ---------------------------------------------------------------------------
describe("the page's relays come from its core", () => {
  // The test-only core's list (page_core_fixture in cmake/wasm.cmake).
  const FIXTURE_RELAYS = ["http://127.0.0.1:3/fixture-one", "https://127.0.0.1:3/fixture-two"];
  const record = JSON.parse(readFileSync(QUICKNET_RECORD, "utf8"));
  const beacon = record.beacons[0];

  test("a core built with other default relays: the page names them, asks them in order and seals with them", async () => {
    assert.ok(existsSync(FIXTURE_PAGE), `${FIXTURE_PAGE} is missing: run scripts/page_test.sh`);
    // The first has quicknet's recorded beacon and no newest round; the
    // second is not there at all.
    const answer = (url) => {
      if (!url.startsWith(`${FIXTURE_RELAYS[0]}/`)) return null;
      return url.endsWith(`/public/${beacon.round}`) ? { status: 200, body: JSON.stringify(beacon) } : { status: 404, body: "" };
    };
    const page = await openPage(browser, { url: pathToFileURL(FIXTURE_PAGE).href, answer });
    await page.evaluate(() => { document.getElementById("sources").open = true; });
    const note = await page.$eval("#defaults-note", (e) => e.textContent);
    assert.ok(note.includes(FIXTURE_RELAYS.join(", ")), note);
    assert.doesNotMatch(note, /drand\.sh|cloudflare/);

    // A bare quicknet age file names no relay: the core's defaults are asked.
    await chooseFile(page, GO_VECTOR);
    await waitOpenState(page, "open", 30000);
    assert.equal(await page.$eval("#letter", (e) => e.textContent), "hello world");
    const asked = page.requested.filter((u) => /^https?:/.test(u));
    assert.deepEqual(asked, [`${FIXTURE_RELAYS[0]}/${record.info.hash}/public/${beacon.round}`]);

    // Sealed to quicknet without relays of one's own: the file names the core's.
    // A year ahead: within the horizon by this device's clock, which the
    // sealing panel counts by while no relay gives the network's time.
    const saved = await sealAndSave(page, { letter: LETTER, moment: localInput(Math.floor(Date.now() / 1000) + 365 * 86400), age: false });
    const file = readFileSync(saved.exe);
    const tailLength = file.readUInt32LE(file.length - 12);
    const tail = file.subarray(file.length - 16 - tailLength, file.length - 16).toString("utf8");
    assert.deepEqual(tail.split("\n").filter((l) => l.startsWith("relay ")), FIXTURE_RELAYS.map((r) => `relay ${r}`));
    // The sealing panel asked them for the network's time, in order.
    const latest = page.requested.filter((u) => u.endsWith("/public/latest"));
    assert.deepEqual(latest.slice(0, 2), FIXTURE_RELAYS.map((r) => `${r}/${record.info.hash}/public/latest`));
    await done(page);
  });
});

// ---------------------------------------------------------------------------
describe("a classic sealed file", () => {
  // Sealed with the command line for 2030-01-01 08:00 on the viewer's clock
  // (GMT+8); the page's clock is the test chain's newest verified round.
  const opens = Date.UTC(2030, 0, 1, 0, 0, 0) / 1000;
  let plain;
  let locked;
  let time;

  before(async () => {
    assert.ok(existsSync(VESPERIN), `${VESPERIN} is missing: scripts/page_test.sh builds it`);
    const seal = async (name, password) => {
      const letter = writeFile(work, `${name}.txt`, CLASSIC_LETTER.replaceAll("\r\n", "\n"));
      const args = ["seal", letter, "--opens", "2030-01-01T08:00+08:00", "-o", join(work, `${name}.exe`)];
      if (password) args.push("--password-file", writeFile(work, `${name}.password`, `${password}\n`));
      const sealed = await run(VESPERIN, args);
      assert.equal(sealed.status, 0, sealed.stderr);
      return join(work, `${name}.exe`);
    };
    plain = await seal("classic", "");
    locked = await seal("classic-password", "小雨 2030");
    time = await relay(["--latest", String(roundAt(opens) - 1)]);
  });

  async function classicPage() {
    const page = await openPage(browser);
    await setSources(page, { relays: [time.url], chain: TEST_CHAIN_JSON });
    return page;
  }

  test("one period before the stamp it is too early, named in both zones; at the stamp it opens by itself", async () => {
    await time.control({ latest: roundAt(opens) - 1 });
    const page = await classicPage();
    await chooseFile(page, plain);
    await waitOpenState(page, "too-early");
    const text = await statusText(page);
    assert.match(text, /1 January 2030/);
    assert.match(text, /Beijing time \(GMT\+8\): 1 January 2030(,| at) 08:00:00/);
    assert.match(text, /classic sealed letter/);
    await picture(page, "desktop-classic-too-early");
    await time.control({ latest: roundAt(opens) });
    await waitOpenState(page, "open", 40000);
    assert.equal(await page.$eval("#letter", (e) => e.textContent), CLASSIC_LETTER);
    await done(page);
  });

  test("a device clock years ahead is no clock: too early until the chain's round says otherwise", async () => {
    await time.control({ latest: roundAt(opens) - 1 });
    const page = await openPage(browser, { deviceClock: CLOCK_AHEAD });
    await setSources(page, { relays: [time.url], chain: TEST_CHAIN_JSON });
    const before = (await time.requests()).filter((q) => q.path.endsWith("/public/latest")).length;
    await chooseFile(page, plain);
    await waitOpenState(page, "too-early");
    await askedAgain(time, "/public/latest", before + 2);
    assert.equal(await openState(page), "too-early");
    assert.ok(!(await pageText(page)).includes("生日快乐"));
    await time.control({ latest: roundAt(opens) });
    await waitOpenState(page, "open", 40000);
    assert.equal(await page.$eval("#letter", (e) => e.textContent), CLASSIC_LETTER);
    await done(page);
  });

  const passwordCases = [
    { typed: "小雨 2030", opens: true },
    { typed: "  小雨 2030\u3000", opens: true },  // blanks around it do not count, as in the viewer
    { typed: "小雨 2031", opens: false },
    { typed: "小雨 2030 🌙", opens: false },     // a character GBK cannot hold
  ];
  for (const c of passwordCases) {
    test(`password ${JSON.stringify(c.typed)} ${c.opens ? "opens it" : "is wrong"}`, async () => {
      await time.control({ latest: roundAt(opens) });
      const page = await classicPage();
      await chooseFile(page, locked);
      await waitOpenState(page, "password");
      assert.equal(await submitPassword(page, c.typed), c.opens ? "open" : "wrong");
      if (c.opens) assert.equal(await page.$eval("#letter", (e) => e.textContent), CLASSIC_LETTER);
      else assert.ok(!(await pageText(page)).includes("生日快乐"));
      await done(page);
    });
  }

  // Where the viewer would show an empty, cut or garbled letter, the page
  // says "damaged" and shows nothing; the viewer's program at the head is
  // not needed to read the letter.
  const damageCases = [
    { name: "cut short", change: (b) => b.subarray(0, b.length - 10), state: "error", text: /cut short/ },
    { name: "a letter cipher digit changed", change: (b) => put(b, b.lastIndexOf("@BBB") + 10, "g"), state: "error", text: /ciphertext has been changed/ },
    { name: "a header cipher digit changed", change: (b) => put(b, b.indexOf("@AAA") + 10, "g"), state: "error", text: /header has been changed/ },
    { name: "the program at its head changed", change: (b) => put(b, 0, "XX"), state: "open", text: /生日快乐/ },
  ];
  function put(bytes, at, text) {
    const copy = Buffer.from(bytes);
    copy.write(text, at, "latin1");
    return copy;
  }
  for (const c of damageCases) {
    test(`a classic file with ${c.name}: ${c.state === "open" ? "it still opens" : "damaged, nothing shown"}`, async () => {
      await time.control({ latest: roundAt(opens) });
      const path = writeFile(work, `classic-${c.name.replaceAll(" ", "-")}.exe`, c.change(readFileSync(plain)));
      const page = await classicPage();
      await chooseFile(page, path);
      await waitOpenState(page, c.state);
      assert.match(await statusText(page), c.text);
      if (c.state !== "open") assert.ok(!(await pageText(page)).includes("生日快乐"));
      await done(page);
    });
  }
});

// ---------------------------------------------------------------------------
describe("the page itself", () => {
  const opens = Date.UTC(2029, 5, 1, 12, 0, 0) / 1000;
  const round = roundAt(opens);
  let good;
  let file;

  before(async () => {
    good = await relay(["--latest", String(round)]);
    const page = await openPage(browser);
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    file = (await sealAndSave(page, { letter: LETTER, moment: localInput(opens), age: false })).exe;
    await done(page);
  });

  test("from a static web host it works as from disk, and asks the relay only", async () => {
    const host = await startStaticHost(join(PAGE, ".."));
    try {
      const page = await openPage(browser, { url: `${host.url}/vesperin.html` });
      await chooseFile(page, file);
      await waitOpenState(page, "open", 30000);
      const others = page.requested.filter((u) => !u.startsWith(host.url) && !u.startsWith(good.url));
      assert.deepEqual(others, [], "requests beyond the host and the file's relay");
      await done(page);
    } finally {
      await host.close();
    }
  });

  test("from file:// the only requests are to the relay the file names", async () => {
    const page = await openPage(browser, { url: pathToFileURL(PAGE).href });
    await chooseFile(page, file);
    await waitOpenState(page, "open", 30000);
    const asked = page.requested.filter((u) => !u.startsWith("file:") && !u.startsWith("data:"));
    assert.ok(asked.length > 0 && asked.every((u) => u.startsWith(`${good.url}/${TEST_CHAIN.hash}/public/`)), asked.join("\n"));
    await done(page);
  });

  test("keyboard only: the file chooser from the keyboard, the letter focused when it opens", async () => {
    const page = await openPage(browser);
    let tabs = 0;
    while ((await page.evaluate(() => document.activeElement.id)) !== "choose" && tabs++ < 20) await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "choose");
    // Enter on the button opens the browser's file chooser: the hidden
    // input is clicked. (The chooser's own dialog is the browser's.)
    await page.$eval("#file", (input) => input.addEventListener("click", () => { window.chooserOpened = true; }));
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.chooserOpened === true, { timeout: 10000, polling: 100 });
    await chooseFile(page, file);
    await waitOpenState(page, "open", 30000);
    assert.equal(await page.evaluate(() => document.activeElement.id), "letter-title");
    await done(page);
  });

  test("a file dropped on the page is read there, not opened by the browser", async () => {
    const page = await openPage(browser);
    const bytes = readFileSync(file).toString("base64");
    await page.evaluate((b64) => {
      const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], "dropped.exe"));
      document.getElementById("drop").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, bytes);
    await waitOpenState(page, "open", 30000);
    assert.match(page.url(), /vesperin\.html$/);
    await done(page);
  });

  const notSealed = [
    { name: "an empty file", bytes: Buffer.alloc(0), cause: /The file is empty/ },
    { name: "a text file", bytes: Buffer.from("just a letter\n"), cause: /neither a program sealed by Vesperin nor an age file/ },
    { name: "a program", bytes: readFileSync(VIEWER_IMAGE), cause: /no sealed letter is inside/ },
    {
      name: "an age file for a key, not a round",
      bytes: Buffer.from(`age-encryption.org/v1\n-> X25519 ${"A".repeat(43)}\n${"A".repeat(43)}\n--- ${"A".repeat(43)}\n${"\0".repeat(32)}`, "latin1"),
      title: /Not a sealed letter/,
      cause: /not one locked with drand's time lock/,
    },
    { name: "an age file cut in its header", bytes: Buffer.from("age-encryption.org/v1\n-> tlock 7"), title: /damaged/, cause: /age header does not read/ },
  ];
  for (const c of notSealed) {
    test(`${c.name} is named for what it is`, async () => {
      const page = await openPage(browser);
      await chooseFile(page, writeFile(work, `not-sealed-${c.name.replaceAll(" ", "-")}`, c.bytes));
      await waitOpenState(page, "error");
      assert.match(await statusText(page), c.cause);
      if (c.title) assert.match(await statusText(page), c.title);
      await done(page);
    });
  }

  test("in Chinese by default, English by the switch, and the choice is kept", async () => {
    const page = await openPage(browser, { lang: "zh" });
    await page.evaluate(() => localStorage.removeItem("vesperin-lang"));
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.ready === "true", { timeout: 20000, polling: 100 });
    assert.match(await pageText(page), /打开一封信/);
    await page.click("#lang");
    assert.match(await pageText(page), /Open a letter/);
    assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
    await done(page);
  });

  test("on a phone: nothing wider than the screen, and the drop zone stays put through the states", async () => {
    await good.control({ latest: round - 1 });
    const page = await openPage(browser, { viewport: PHONE });
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    await page.evaluate(() => { document.getElementById("sources").open = false; });
    const dropBox = () => page.$eval("#drop", (e) => JSON.stringify(e.getBoundingClientRect()));
    // The screen's width, not innerWidth: a phone's browser widens its layout to a page that does not fit.
    const fits = () => page.evaluate((w) => document.documentElement.scrollWidth <= w, PHONE.width);
    const idle = await dropBox();
    assert.ok(await fits(), "idle fits");
    await picture(page, "phone-idle");
    await chooseFile(page, file);
    await waitOpenState(page, "too-early");
    assert.equal(await dropBox(), idle);
    assert.ok(await fits(), "too early fits");
    await picture(page, "phone-too-early");
    await good.control({ latest: round });
    await waitOpenState(page, "open", 40000);
    assert.equal(await dropBox(), idle);
    assert.ok(await fits(), "the letter fits");
    await picture(page, "phone-open");
    await page.click("#tab-seal");
    assert.ok(await fits(), "the sealing form fits");
    await picture(page, "phone-seal");
    await done(page);
  });

  test("on the narrowest phones (320 px) the letter and the form still fit", async () => {
    await good.control({ latest: round });
    const page = await openPage(browser, { viewport: { ...PHONE, width: 320, height: 640 } });
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    const fits = () => page.evaluate(() => document.documentElement.scrollWidth <= 320);
    await chooseFile(page, file);
    await waitOpenState(page, "open", 30000);
    assert.ok(await fits(), "the letter fits");
    await page.click("#tab-seal");
    assert.ok(await fits(), "the sealing form fits");
    await done(page);
  });

  test("sealing refuses what cannot be sealed, and warns before a far day", async () => {
    await good.control({ latest: round });
    const page = await openPage(browser);
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    await page.click("#tab-seal");
    await page.waitForFunction(() => /By the network's time/.test(document.getElementById("moment-info").innerText), { timeout: 20000, polling: 100 });
    const form = async (values) => {
      for (const [id, value] of Object.entries(values)) {
        await page.$eval(`#${id}`, (e, v) => {
          if (e.type === "checkbox" || e.type === "radio") e.checked = v;
          else e.value = v;
          e.dispatchEvent(new Event("input", { bubbles: true }));
        }, value);
      }
      return {
        disabled: await page.$eval("#seal-submit", (e) => e.disabled),
        problems: await page.$eval("#seal-problems", (e) => e.innerText),
        info: await page.$eval("#moment-info", (e) => e.innerText),
        ack: await page.$eval("#far-ack-row", (e) => !e.hidden),
        ticked: await page.$eval("#far-ack", (e) => e.checked),
      };
    };
    const rows = [
      { values: { "letter-input": "x", moment: localInput(opens + 86400), "seal-password": "", "seal-password2": "" }, disabled: false },
      { values: { "seal-password": "a", "seal-password2": "b" }, disabled: true, problems: /passwords differ/ },
      { values: { "seal-password2": "a" }, disabled: false },
      { values: { moment: "2029-03-25T02:30" }, disabled: true, info: /does not exist in your time zone/ },
      { values: { moment: localInput(opens - 86400) }, disabled: false, info: /has passed/ },
      // The horizon is the core's rule, as the builder's and the command line's:
      // beyond 3 years a warning to confirm, beyond 10 a refusal.
      { values: { moment: localInput(opens + 3 * 365 * 86400 - 86400) }, disabled: false, ack: false },
      { values: { moment: localInput(opens + 4 * 365 * 86400) }, disabled: true, info: /more than 3 years ahead/, ack: true },
      { values: { "far-ack": true }, disabled: false, ack: true },
      { values: { moment: localInput(opens + 10 * 365 * 86400 - 86400) }, disabled: false, info: /more than 3 years ahead/, ack: true },
      { values: { moment: localInput(opens + 11 * 365 * 86400) }, disabled: true, info: /at most 10 years ahead/, problems: /at most 10 years ahead/ },
      // With a recovery key the letter can always be rescued: beyond 10
      // years a warning to confirm, in words that hold for a letter with a
      // key. Each warning needs its own consent: the "I understand" given
      // to the 3-year warning is none to the 10-year one a key brings.
      { values: { "key-new": true }, disabled: true, info: /more than 10 years ahead: drand may well have stopped by then, and the letter would then open only with its recovery key/, ack: true, ticked: false },
      { values: { "far-ack": true }, disabled: false, ack: true },
      { values: { moment: localInput(opens + 4 * 365 * 86400) }, disabled: true, info: /more than 3 years ahead[^]*opens only with its recovery key/, ack: true, ticked: false },
      { values: { "far-ack": true }, disabled: false, ack: true },
      { values: { "key-none": true, moment: localInput(opens + 11 * 365 * 86400) }, disabled: true, problems: /at most 10 years ahead/ },
      { values: { moment: localInput(opens + 4 * 365 * 86400) }, disabled: true, info: /can never be opened/, ack: true, ticked: false },
      { values: { "far-ack": true }, disabled: false, ack: true },
      { values: { "out-exe": false, "out-age": false }, disabled: true, problems: /at least one kind/ },
      { values: { "out-age": true }, disabled: false },
      // A chain of one's own without a relay: the file could not say where its key comes from.
      { sources: { relays: [], chain: TEST_CHAIN_JSON }, values: {}, disabled: true, problems: /at least one of its relays/ },
    ];
    for (const row of rows) {
      if (row.sources) await setSources(page, row.sources);
      const got = await form(row.values);
      const where = JSON.stringify(row.values);
      assert.equal(got.disabled, row.disabled, `${where}: ${got.problems} ${got.info}`);
      if (row.problems) assert.match(got.problems, row.problems, where);
      if (row.info) assert.match(got.info, row.info, where);
      if (row.ack !== undefined) assert.equal(got.ack, row.ack, where);
      if (row.ticked !== undefined) assert.equal(got.ticked, row.ticked, `${where}: the "I understand" of another warning`);
    }
    await picture(page, "desktop-seal");
    await done(page);
  });
});

// ---------------------------------------------------------------------------
// Hashes, URLs, file names and letters without a break in them: at phone
// widths every state fits the screen, with the time sources open or not.
describe("at 390 and 320 px nothing is wider than the screen", () => {
  const opens = Date.UTC(2029, 5, 1, 12, 0, 0) / 1000;
  const round = roundAt(opens);
  const UNBROKEN = `${"x".repeat(300)}https://example.com/${"segment".repeat(30)}`;
  let good;
  let closing;
  let longRelays;
  let files;

  before(async () => {
    good = await relay(["--latest", String(round - 1)]);
    // Relays that close every connection, named by URLs as long as a tail allows.
    closing = await relay(["--mode", "close"]);
    longRelays = ["first", "second"].map((n) => `${closing.url}/${n}-${"unbroken".repeat(40)}`.slice(0, 200));
    const dir = workDir("widths");
    files = {
      plain: await sealStrongWithCli(dir, `a-letter-with-a-long-name-${"x".repeat(80)}`,
        { letter: `${LETTER}${UNBROKEN}\n`, opens, relays: [good.url] }),
      locked: await sealStrongWithCli(dir, "locked", { letter: LETTER, opens, relays: [good.url], password: "月光" }),
      unreachable: await sealStrongWithCli(dir, "unreachable", { letter: LETTER, opens, relays: longRelays }),
    };
    const key = await ageKeygen(dir, "key");
    files.key = key.path;
    files.keyed = await sealStrongWithCli(dir, `keyed-${"x".repeat(80)}`,
      { letter: `${LETTER}${UNBROKEN}\n`, opens, relays: [good.url], recoveryKey: key.recipient });
    files.wrongKey = (await ageKeygen(dir, "wrong-key")).path;
  });

  // The page's width beside the screen's, and every element or text
  // reaching past it. A phone's browser widens its layout to a page that
  // does not fit, so innerWidth grows with the fault: the screen's width is
  // the measure.
  async function overflow(page, screen) {
    return page.evaluate((width) => {
      const name = (e) => `${e.tagName.toLowerCase()}${e.id ? `#${e.id}` : ""}${[...e.classList].map((c) => `.${c}`).join("")}`;
      // What is not shown (a closed section's insides) has no place on the screen.
      const wide = [...document.querySelectorAll("body *")]
        .filter((e) => e.checkVisibility() && e.getBoundingClientRect().right > width + 0.5)
        .map((e) => `${name(e)} to ${Math.round(e.getBoundingClientRect().right)} px`);
      const texts = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      const range = document.createRange();
      for (let node = texts.nextNode(); node; node = texts.nextNode()) {
        if (!node.parentElement.checkVisibility()) continue;
        range.selectNodeContents(node);
        const right = range.getBoundingClientRect().right;
        if (right > width + 0.5) wide.push(`text in ${name(node.parentElement)} to ${Math.round(right)} px`);
      }
      return { scrollWidth: document.documentElement.scrollWidth, innerWidth: window.innerWidth, wide };
    }, screen);
  }

  // Checks the state with the time sources open and closed; returns the widest.
  async function fits(page, screen, state) {
    let widest = 0;
    for (const open of [false, true]) {
      await page.evaluate((o) => { document.getElementById("sources").open = o; }, open);
      const got = await overflow(page, screen);
      widest = Math.max(widest, got.scrollWidth);
      const where = `${state}, time sources ${open ? "open" : "closed"}: the page is ${got.scrollWidth} px wide on a ${screen} px screen`;
      assert.ok(got.scrollWidth <= screen && got.innerWidth <= screen, `${where}; wider: ${got.wide.join(", ")}`);
      assert.deepEqual(got.wide, [], where);
    }
    return widest;
  }

  for (const width of [390, 320]) {
    for (const lang of ["en", "zh"]) {
      test(`${width} px, ${lang}: idle, time sources filled in, too early, the letter, the password, no relay, sealing`, async () => {
        await good.control({ latest: round - 1, mode: "ok" });
        const page = await openPage(browser, { viewport: { ...PHONE, width, height: 700 }, lang });
        const widths = {};
        widths.idle = await fits(page, width, "idle");
        await setSources(page, { relays: [...longRelays, `not-a-relay-${"x".repeat(120)}`], chain: TEST_CHAIN_JSON });
        widths.sources = await fits(page, width, "time sources filled in");
        await chooseFile(page, files.plain);
        await waitOpenState(page, "too-early");
        widths.tooEarly = await fits(page, width, "too early");
        await good.control({ latest: round });
        await waitOpenState(page, "open", 40000);
        assert.match(await page.$eval("#letter", (e) => e.textContent), /x{300}/);
        widths.open = await fits(page, width, "the letter");
        await chooseFile(page, files.locked);
        await waitOpenState(page, "password");
        widths.password = await fits(page, width, "the password");
        await chooseFile(page, files.unreachable);
        await waitOpenState(page, "error", 25000);
        assert.ok((await statusText(page)).includes(longRelays[0]), "the relays are named");
        widths.error = await fits(page, width, "no relay answered");
        await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
        await sealInPage(page, { letter: UNBROKEN, moment: localInput(opens), age: false });
        widths.form = await fits(page, width, "the sealing form filled in");
        await page.click("#seal-submit");
        await page.waitForFunction(() => document.getElementById("seal-done") !== null, { timeout: 60000, polling: 100 });
        widths.sealed = await fits(page, width, "sealed");
        process.stdout.write(`# widths at ${width} px, ${lang}: ${JSON.stringify(widths)}\n`);
        await done(page);
      });

      test(`${width} px, ${lang}: the recovery key's choice, a letter sealed with a new key, too early with a key, a wrong key, opened by it and resealed`, async () => {
        await good.control({ latest: round - 1, mode: "ok" });
        const page = await openPage(browser, { viewport: { ...PHONE, width, height: 700 }, lang });
        await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
        const widths = {};
        await sealInPage(page, { letter: UNBROKEN, moment: localInput(opens), age: false, key: "mine", recipient: `age1${"x".repeat(200)}` });
        assert.match(await page.$eval("#key-info", (e) => e.className), /problem/);
        widths.recipient = await fits(page, width, "a pasted recipient that is none");
        await sealInPage(page, { letter: UNBROKEN, moment: localInput(opens), age: false, key: "new" });
        await page.click("#seal-submit");
        await page.waitForFunction(() => document.getElementById("seal-done") !== null, { timeout: 60000, polling: 100 });
        widths.sealed = await fits(page, width, "sealed with a new key");
        await page.click("#tab-open");
        await chooseFile(page, files.keyed);
        await waitOpenState(page, "too-early");
        widths.tooEarly = await fits(page, width, "too early, with a key");
        await chooseKey(page, files.wrongKey);
        await page.waitForSelector("#key-problem", { timeout: 20000 });
        widths.wrongKey = await fits(page, width, "a wrong key");
        await chooseKey(page, files.key);
        await waitOpenState(page, "open");
        widths.open = await fits(page, width, "opened by the key, with the reseal form");
        await resealInPage(page, { moment: localInput(opens + 86400), key: "new" });
        widths.resealed = await fits(page, width, "resealed with a new key");
        process.stdout.write(`# widths with the recovery key at ${width} px, ${lang}: ${JSON.stringify(widths)}\n`);
        await done(page);
      });
    }
  }
});

// ---------------------------------------------------------------------------
// Every reader takes rounds up to the calendar's last moment, 9999-12-31
// 00:00:00 on the viewer's clock (GMT+8), and refuses a chain or round
// beyond it. The page shows every moment the core takes and keeps asking;
// a tail moved beyond it (a genesis of 9e12 s, past what a Date holds) is
// damaged; nothing ever stops on a throw.
describe("moments as far as a file may name", () => {
  const LATEST = 253402185600;  // 9999-12-30T16:00:00Z
  const FAR_GENESIS = 9e12;
  const sealedFor = Date.UTC(2029, 5, 1, 12, 0, 0) / 1000;
  const round = roundAt(sealedFor);
  // The test chain's last round the calendar holds.
  const lastRound = Math.floor((LATEST - TEST_CHAIN.genesis_time) / TEST_CHAIN.period) + 1;
  const lastMoment = roundTime(lastRound);
  let good;
  let latest;
  let far;

  before(async () => {
    good = await relay(["--latest", String(round - 1)]);
    const dir = workDir("far");
    // No front end seals past the horizon (10 years): tlock-js locks the
    // letter to that round and the tests' wrap tool makes it a strong file.
    const locked = await runPeer("tlock.mjs", ["encrypt", "--round", String(lastRound)], { input: LETTER });
    assert.equal(locked.status, 0, locked.stderr);
    const wrapped = await run(WRAP_TOOL, ["--viewer", VIEWER_IMAGE, "--age", writeFile(dir, "latest.age", locked.stdout),
      "--chain-info", writeFile(dir, "chain.json", TEST_CHAIN_JSON), "--relay", good.url, "-o", join(dir, "latest.exe")]);
    assert.equal(wrapped.status, 0, wrapped.stderr);
    latest = join(dir, "latest.exe");
    const file = readFileSync(await sealStrongWithCli(dir, "far", { letter: LETTER, opens: sealedFor, relays: [good.url] }));
    far = writeFile(dir, "far.exe", withGenesis(file, FAR_GENESIS));
  });

  test("the last round the calendar holds: too early in both languages, asked again and again, then open", async () => {
    await good.control({ latest: lastRound - 1 });
    const page = await openPage(browser);
    await chooseFile(page, latest);
    await waitOpenState(page, "too-early");
    const shown = { local: new Date(lastMoment * 1000), gmt8: new Date((lastMoment + 8 * 3600) * 1000) };
    const hms = (d) => [d.getUTCHours(), d.getUTCMinutes(), d.getUTCSeconds()].map((n) => String(n).padStart(2, "0")).join(":");
    const early = await statusText(page);
    assert.match(early, new RegExp(`Beijing time \\(GMT\\+8\\): ${shown.gmt8.getUTCDate()} December 9999(,| at) ${hms(shown.gmt8)}`), early);
    assert.match(early, /Time left/);
    await page.click("#lang");
    const zh = await statusText(page);
    assert.match(zh, new RegExp(`北京时间（GMT\\+8）：9999年12月${shown.gmt8.getUTCDate()}日 ${hms(shown.gmt8)}`), zh);
    // Still asking: the letter's round, and the newest round for the countdown.
    await askedAgain(good, `/public/${lastRound}`, (await good.requests()).filter((q) => q.path.endsWith(`/public/${lastRound}`)).length + 2);
    assert.equal(await openState(page), "too-early");
    await good.control({ latest: lastRound });
    await waitOpenState(page, "open", 40000);
    assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
    assert.match(await statusText(page), /打开时间 9999年12月/);
    await page.click("#lang");
    assert.match(await statusText(page), /opened \d+ December 9999/);
    await done(page);
  });

  test("a genesis of 9e12 s: the moment shows and the letter opens at its round, or the file is damaged; never a throw", async () => {
    await good.control({ latest: round - 1 });
    const page = await openPage(browser);
    await chooseFile(page, far);
    await page.waitForFunction(() => ["too-early", "error"].includes(document.getElementById("status").dataset.state),
      { timeout: 30000, polling: 100 });
    assert.deepEqual(page.errors, [], "the page threw");
    if (await openState(page) === "error") {
      assert.match(await statusText(page), /damaged|does not match its own hash/);
    } else {
      const opens = FAR_GENESIS + (round - 1) * TEST_CHAIN.period;
      const early = await statusText(page);
      assert.ok(early.includes(`opens on ${plainMoment(opens)} UTC`), early);
      assert.ok(early.includes(`Beijing time (GMT+8): ${plainMoment(opens, 8 * 3600)}`), early);
      await page.click("#lang");
      assert.ok((await statusText(page)).includes(`北京时间（GMT+8）：${plainMoment(opens, 8 * 3600)}`));
      const before = (await good.requests()).filter((q) => q.path.endsWith(`/public/${round}`)).length;
      await askedAgain(good, `/public/${round}`, before + 2);
      assert.equal(await openState(page), "too-early");
      await good.control({ latest: round });
      await waitOpenState(page, "open", 40000);
      assert.ok((await statusText(page)).includes(`打开时间 ${plainMoment(opens)} UTC`));
    }
    await done(page);
  });

  test("sealing to a chain whose genesis is 9e12 s: the network's time and the sealed moment show, or the chain is refused", async () => {
    await good.control({ latest: 100 });
    const page = await openPage(browser);
    const chain = JSON.stringify({ ...TEST_CHAIN, genesis_time: FAR_GENESIS });
    await setSources(page, { relays: [good.url], chain });
    if (await page.$eval("#chain-note", (e) => e.classList.contains("problem"))) {
      // Refused: the page seals to nothing else of it.
      assert.match(await page.$eval("#chain-note", (e) => e.textContent), /genesis_time/);
      await done(page);
      return;
    }
    await page.click("#tab-seal");
    const now = plainMoment(FAR_GENESIS + 99 * TEST_CHAIN.period);
    await page.waitForFunction((n) => document.getElementById("moment-info").innerText.includes(n), { timeout: 20000, polling: 100 }, now);
    const saved = await sealAndSave(page, { letter: LETTER, moment: localInput(sealedFor), age: false });
    // The first round at or after a moment before genesis is round 1, at genesis.
    assert.ok(saved.line.includes(`round 1, opens ${plainMoment(FAR_GENESIS)} UTC (Beijing time ${plainMoment(FAR_GENESIS, 8 * 3600)})`), saved.line);
    assert.equal(page.saved.at(-1).name, "vesperin-letter-round-1.exe");
    await page.click("#lang");
    assert.ok((await page.$eval("#seal-done", (e) => e.innerText)).includes(`北京时间 ${plainMoment(FAR_GENESIS, 8 * 3600)}`));
    await done(page);
  });
});

// ---------------------------------------------------------------------------
// The page copies letters, passwords and recovery keys into its core's
// memory and reads letters and new keys back; every such copy is wiped once
// used. Every WebAssembly memory the tab holds is searched for them: the
// letter shown lives in the page's text, never in the core, and a key only
// in the file the person saves or chooses. A letter its key opened without
// a password stays in the core while its reseal form is on show, and goes
// with it.
describe("no letter, password or recovery key left in the core's memory", () => {
  const LETTER_CANARY = `canary letter 7f3a9c 给小雨 ${"🌙".repeat(3)} not to be kept`;
  const PASSWORD_CANARY = "canary password 41d2 月光";
  const opens = Date.UTC(2029, 5, 1, 12, 0, 0) / 1000;
  const round = roundAt(opens);
  let good;
  let afterSeal;
  let file;
  let keyed;  // sealed with a new key and no password: {exe, key}
  let needles;

  // Where each needle's bytes (the texts' UTF-8, the identities' text and
  // their 32 bytes) lie in each WebAssembly memory of the tab.
  async function copiesInCore(page) {
    const prototype = await page.evaluateHandle(() => WebAssembly.Memory.prototype);
    const memories = await page.queryObjects(prototype);
    const found = await page.evaluate((all, given) => {
      const at = {};
      for (const [name, list] of Object.entries(given)) {
        const bytes = Uint8Array.from(list);
        at[name] = [];
        for (const memory of all) {
          const heap = new Uint8Array(memory.buffer);
          for (let i = heap.indexOf(bytes[0]); i !== -1; i = heap.indexOf(bytes[0], i + 1)) {
            if (bytes.every((b, j) => heap[i + j] === b)) at[name].push(i);
          }
        }
      }
      return { memories: all.length, at };
    }, memories, needles);
    await Promise.all([prototype.dispose(), memories.dispose()]);
    assert.ok(found.memories >= 1, "the page's core has a memory");
    return found.at;
  }
  const NONE = { letter: [], password: [], identity: [], identityBytes: [], keyedIdentity: [], keyedIdentityBytes: [] };

  before(async () => {
    good = await relay(["--latest", String(round)]);
    const page = await openPage(browser);
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    const saved = await sealAndSave(page, { letter: LETTER_CANARY, moment: localInput(opens), password: PASSWORD_CANARY, age: false, key: "new" });
    file = saved;
    keyed = await sealAndSave(page, { letter: LETTER_CANARY, moment: localInput(opens), age: false, key: "new" });
    const identity = keyOf(saved.key).identity;
    const keyedIdentity = keyOf(keyed.key).identity;
    const encode = (text) => [...new TextEncoder().encode(text)];
    needles = {
      letter: encode(LETTER_CANARY),
      password: encode(PASSWORD_CANARY),
      identity: encode(identity),
      identityBytes: [...bech32Data(identity)],
      keyedIdentity: encode(keyedIdentity),
      keyedIdentityBytes: [...bech32Data(keyedIdentity)],
    };
    assert.equal(needles.identityBytes.length, 32);
    afterSeal = await copiesInCore(page);
    await done(page);
  });

  test("after sealing: no copy of the password", () => {
    assert.deepEqual(afterSeal.password, []);
  });

  test("after sealing: no copy of the letter", () => {
    assert.deepEqual(afterSeal.letter, []);
  });

  test("after sealing with new keys: no copy of either key, as text or as its bytes", () => {
    assert.deepEqual(afterSeal, NONE);
  });

  test("after opening with the password: the letter shows, and neither it nor the password is in the core", async () => {
    await good.control({ latest: round });
    const page = await openPage(browser);
    await chooseFile(page, file.exe);
    await waitOpenState(page, "password");
    assert.equal(await submitPassword(page, PASSWORD_CANARY), "open");
    assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER_CANARY);
    assert.deepEqual(await copiesInCore(page), NONE);
    await done(page);
  });

  test("opened with the key, then the password, then resealed: nothing of the letter, the password or the key in the core", async () => {
    await good.control({ latest: round - 1 });
    const page = await openPage(browser);
    await chooseFile(page, file.exe);
    await waitOpenState(page, "too-early");
    await chooseKey(page, file.key);
    await waitOpenState(page, "password");
    assert.deepEqual(await copiesInCore(page), NONE, "the key opened the lock");
    assert.equal(await submitPassword(page, PASSWORD_CANARY), "open");
    assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER_CANARY);
    assert.deepEqual(await copiesInCore(page), NONE, "the letter shows");
    await resealInPage(page, { moment: localInput(opens + 86400), key: "new" });
    assert.deepEqual(await copiesInCore(page), NONE, "resealed with a new key");
    await done(page);
  });

  test("opened with the key, no password: the letter stays in the core for the reseal form only, and goes with it", async () => {
    await good.control({ latest: round - 1 });
    const page = await openPage(browser);
    await chooseFile(page, keyed.exe);
    await waitOpenState(page, "too-early");
    await chooseKey(page, keyed.key);
    await waitOpenState(page, "open");
    assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER_CANARY);
    const open = await copiesInCore(page);
    assert.equal(open.letter.length, 1, "one copy, the reseal form's");
    assert.deepEqual({ ...open, letter: [] }, NONE);
    await page.$$eval("#status button", (buttons) => buttons.find((b) => /Open another/.test(b.textContent)).click());
    await waitOpenState(page, "idle");
    assert.deepEqual(await copiesInCore(page), NONE, "after \"Open another\"");
    await done(page);
  });
});

// ---------------------------------------------------------------------------
describe("every state in Chinese", () => {
  // A key the page has no words for shows as the key itself.
  const UNTRANSLATED = /\b(state|cause|seal|reseal|key|relay|sources|drop|tab|countdown|network|core)\.[a-zA-Z]/;
  const opens = Date.UTC(2029, 5, 1, 12, 0, 0) / 1000;
  const round = roundAt(opens);
  let good;
  let plain;
  let locked;

  before(async () => {
    good = await relay(["--latest", String(round)]);
    const page = await openPage(browser, { lang: "zh" });
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    plain = (await sealAndSave(page, { letter: LETTER, moment: localInput(opens), age: false })).exe;
    locked = (await sealAndSave(page, { letter: LETTER, moment: localInput(opens), password: "月光", age: false })).exe;
    await done(page);
  });

  async function shows(page, name) {
    const text = await pageText(page);
    assert.doesNotMatch(text, UNTRANSLATED, `${name}: ${text}`);
    await picture(page, `zh-${name}`);
  }

  test("idle, too early, the password, a wrong password, the letter", async () => {
    await good.control({ latest: round - 1, mode: "ok" });
    const page = await openPage(browser, { lang: "zh" });
    await shows(page, "idle");
    await chooseFile(page, locked);
    await waitOpenState(page, "too-early");
    assert.match(await statusText(page), /还没到打开的时候[^]*北京时间（GMT\+8）：2029年6月1日 20:00:00/);
    await shows(page, "too-early");
    await good.control({ latest: round });
    await waitOpenState(page, "password", 40000);
    await shows(page, "password");
    assert.equal(await submitPassword(page, "星光"), "wrong");
    await shows(page, "wrong-password");
    assert.equal(await submitPassword(page, "月光"), "open");
    await shows(page, "open");
    await done(page);
  });

  test("damaged, and no time source", async () => {
    const page = await openPage(browser, { lang: "zh" });
    const bytes = Buffer.from(readFileSync(plain));
    bytes[bytes.length - 200] ^= 0x01;
    await chooseFile(page, writeFile(work, "zh-damaged.exe", bytes));
    await waitOpenState(page, "error");
    await shows(page, "damaged");
    await good.control({ mode: "error-500" });
    await chooseFile(page, plain);
    await waitOpenState(page, "error");
    assert.match(await statusText(page), /没有时间源应答/);
    await shows(page, "no-network");
    await good.control({ mode: "ok" });
    await done(page);
  });

  test("the recovery key: sealed with a new one, too early with it, a file that is no key, opened by it with the reseal form", async () => {
    await good.control({ latest: round - 1, mode: "ok" });
    const page = await openPage(browser, { lang: "zh" });
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    const saved = await sealAndSave(page, { letter: LETTER, moment: localInput(opens), age: false, key: "new" });
    assert.equal(saved.names.key, `恢复密钥_自己保管_不要交给收信人_${keyOf(saved.key).recipient.slice(0, 12)}.txt`);
    const text = readFileSync(saved.key, "utf8");
    assert.match(text, /^# Vesperin 恢复密钥（age 格式的身份文件），由 Vesperin 网页于 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\+0[12]:00 生成（按生成它的设备的时钟）。\n# 用它加过锁的强加密信，[^\n]*\n# 所以只能你自己保管[^\n]*千万不要交给收信人[^\n]*\n# 怎样用它打开：/);
    assert.match(await page.$eval("#seal-status", (e) => e.innerText), /请马上保存这把恢复密钥[^]*千万不要交给收信人/);
    await shows(page, "sealed-with-key");
    await page.click("#tab-open");
    await chooseFile(page, saved.exe);
    await waitOpenState(page, "too-early");
    assert.match(await statusText(page), /封信人给这封信留了恢复密钥（age1[0-9a-z]+）。如果你是封信人，手里有封信时留的恢复密钥，可以现在用它打开/);
    assert.doesNotMatch(await statusText(page), /拿着它的人现在就能打开/);
    await shows(page, "too-early-with-key");
    await chooseKey(page, writeFile(work, "zh-not-a-key.txt", "购物清单\n"));
    await page.waitForSelector("#key-problem", { timeout: 20000 });
    assert.match(await statusText(page), /这不是恢复密钥文件[^]*第 1 行既不是注释[^]*信的内容没有显示。页面还在等/);
    await shows(page, "not-a-key");
    await chooseKey(page, saved.key);
    await waitOpenState(page, "open");
    assert.match(await statusText(page), /用恢复密钥打开（原定 2029年6月1日/);
    assert.match(await page.$eval("#reseal", (e) => e.innerText), /重新封存到新的时间[^]*还用打开它的这一把/);
    await shows(page, "opened-with-key");
    await done(page);
  });

  test("the sealing form and a sealed letter", async () => {
    const page = await openPage(browser, { lang: "zh" });
    await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
    await page.evaluate(() => { document.getElementById("sources").open = false; });
    await sealInPage(page, { letter: "给小雨：\n生日快乐！", moment: localInput(opens), password: "月光" });
    await shows(page, "seal");
    await page.click("#seal-submit");
    await page.waitForFunction(() => document.getElementById("seal-done") !== null, { timeout: 60000, polling: 100 });
    await shows(page, "sealed");
    await done(page);
  });
});

// ---------------------------------------------------------------------------
// The command line's strong seal and its `open`: the page's letters and the
// command line's are one format.
describe("interchangeable with the command line's strong seal", () => {
  const opens = Date.UTC(2029, 5, 1, 12, 0, 0) / 1000;
  const round = roundAt(opens);
  const chainInfo = writeFile(work, "test-chain.json", TEST_CHAIN_JSON);
  const password = writeFile(work, "cli-password.txt", "月光 moon\n");
  let good;

  before(async () => {
    good = await relay(["--latest", String(round - 1)]);
  });

  async function cliSeal(name, withPassword) {
    const letter = writeFile(work, `${name}.txt`, LETTER);
    const out = join(work, `${name}.exe`);
    const args = ["seal", letter, "--opens", new Date(opens * 1000).toISOString().replace(".000Z", "Z"), "--strong",
      "--chain-info", chainInfo, "--relay", good.url, "-o", out];
    if (withPassword) args.push("--password-file", password);
    const sealed = await run(VESPERIN, args);
    assert.equal(sealed.status, 0, sealed.stderr);
    return out;
  }

  test("a strong .exe sealed by vesperin is too early one period before its round, then opens by itself",
    async () => {
      const file = await cliSeal("cli-strong", false);
      const image = readFileSync(VIEWER_IMAGE);
      assert.ok(readFileSync(file).subarray(0, image.length).equals(image), "vesperin's file starts with the page's viewer image");
      await good.control({ latest: round - 1 });
      const page = await openPage(browser);
      await chooseFile(page, file);
      await waitOpenState(page, "too-early");
      assert.ok(!(await pageText(page)).includes("银行卡"));
      await good.control({ latest: round });
      await waitOpenState(page, "open", 40000);
      assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
      await done(page);
    });

  test("its password: wrong, then right", async () => {
    const file = await cliSeal("cli-strong-password", true);
    await good.control({ latest: round });
    const page = await openPage(browser);
    await chooseFile(page, file);
    await waitOpenState(page, "password");
    assert.equal(await submitPassword(page, "moon"), "wrong");
    assert.equal(await submitPassword(page, "月光 moon"), "open");
    assert.equal(await page.$eval("#letter", (e) => e.textContent), LETTER);
    await done(page);
  });

  for (const withPassword of [false, true]) {
    test(`letters sealed in the page${withPassword ? " with a password" : ""} are too early for vesperin open one period before, then open, the .exe and the age file`,
      async () => {
        await good.control({ latest: round - 1 });
        const page = await openPage(browser);
        await setSources(page, { relays: [good.url], chain: TEST_CHAIN_JSON });
        const saved = await sealAndSave(page, { letter: LETTER, moment: localInput(opens), password: withPassword ? "月光 moon" : "" });
        await done(page);
        const secret = withPassword ? ["--password-file", password] : [];
        const early = await run(VESPERIN, ["open", saved.exe, ...secret]);
        assert.equal(early.status, 1, early.stderr);
        assert.equal(early.stdout.length, 0, "nothing of the letter before its round");
        await good.control({ latest: round });
        const exe = await run(VESPERIN, ["open", saved.exe, ...secret]);
        assert.equal(exe.status, 0, exe.stderr);
        assert.equal(exe.stdout.toString("utf8"), LETTER);
        const age = await run(VESPERIN, ["open", saved.age, "--relay", good.url, "--chain-info", chainInfo, ...secret]);
        assert.equal(age.status, 0, age.stderr);
        assert.equal(age.stdout.toString("utf8"), LETTER);
      });
  }
});
