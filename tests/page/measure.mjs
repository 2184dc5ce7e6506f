// Prints the page's size and how long it takes from a file chosen to its
// letter shown, in headless Chromium against a loopback relay of the test
// chain, beside the command line's `vesperin open` on the same file.
// Figures, not a test: nothing here passes or fails on a time.
//
//   node tests/page/measure.mjs [RUNS]        (scripts/page_report.sh builds the page first)

import { readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

import {
  PAGE, TEST_CHAIN_JSON, VESPERIN, chooseFile, launchBrowser, localInput, openPage, roundAt, run, sealAndSave,
  setSources, startRelay, submitPassword, waitOpenState, workDir,
} from "./support.mjs";

const runs = Number(process.argv[2] || 5);
const work = workDir("measure");

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function kib(bytes) {
  return `${(bytes / 1024).toFixed(1)} KiB`;
}

function sizes() {
  const page = readFileSync(PAGE);
  const text = page.toString("utf8");
  const block = (id) => {
    const m = new RegExp(`<script type="application/octet-stream" id="${id}">([^<]*)</script>`).exec(text);
    return m ? m[1].replace(/\s+/g, "") : "";
  };
  const core = block("core-wasm");
  const viewer = block("viewer-image");
  const script = /<script>([^]*?)<\/script>/.exec(text)[1];
  const style = /<style>([^]*?)<\/style>/.exec(text)[1];
  console.log(`page ${PAGE}`);
  console.log(`  whole       ${page.length} bytes (${kib(page.length)}), gzip -9 ${gzipSync(page, { level: 9 }).length} bytes`);
  console.log(`  core        ${Buffer.from(core, "base64").length} bytes of WebAssembly, ${core.length} as base64`);
  console.log(`  viewer      ${Buffer.from(viewer, "base64").length} bytes of image, ${viewer.length} as base64`);
  console.log(`  script      ${Buffer.byteLength(script)} bytes`);
  console.log(`  style       ${Buffer.byteLength(style)} bytes`);
  console.log(`  the rest    ${page.length - Buffer.byteLength(script) - Buffer.byteLength(style) - core.length - viewer.length} bytes (markup, newlines)`);
}

// Milliseconds from the file input's change to the status showing the
// letter, measured inside the page (the change event and a mutation
// observer on the status), so the driver's own latency does not count.
async function timeOpen(browser, file, { sources, password }) {
  const page = await openPage(browser);
  if (sources) await setSources(page, sources);
  await page.evaluate(() => {
    window.marks = {};
    document.getElementById("file").addEventListener("change", () => { window.marks.chosen = performance.now(); }, true);
    new MutationObserver(() => {
      const state = document.getElementById("status").dataset.state;
      if (!(state in window.marks)) window.marks[state] = performance.now();
    }).observe(document.getElementById("status"), { attributes: true, attributeFilter: ["data-state"] });
  });
  await chooseFile(page, file);
  if (password) {
    await waitOpenState(page, "password");
    await page.evaluate(() => { window.marks.typing = performance.now(); });
    if ((await submitPassword(page, password)) !== "open") throw new Error("the password did not open it");
  }
  await waitOpenState(page, "open");
  const marks = await page.evaluate(() => window.marks);
  await page.close();
  // With a password, the person's typing is not the page's time.
  const waiting = password ? marks.password - marks.chosen + (marks.open - marks.typing) : marks.open - marks.chosen;
  return { total: waiting, network: (marks["too-early"] ?? marks.password ?? marks.open) - (marks.waiting ?? marks.chosen) };
}

// A loopback time server for the classic viewer's way of asking: any
// request is answered with the Date of the letter's moment.
function startTimeServer(date) {
  return new Promise((resolve) => {
    const server = createServer((req, res) => {
      res.writeHead(200, { Date: date, "Content-Length": 0 });
      res.end();
    });
    server.listen(0, "127.0.0.1", () => resolve({ url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() }));
  });
}

// `vesperin open` on the same file: strong files ask the relay, classic
// files the time server, as each kind's viewer does.
async function timeCli(file, source, password) {
  const args = ["open", file, ...source, "-o", join(work, "opened.txt")];
  if (password) args.push("--password-file", (writeFileSync(join(work, "pw"), `${password}\n`), join(work, "pw")));
  const times = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    const done = await run(VESPERIN, args);
    if (done.status !== 0) throw new Error(`vesperin open ${file}: exit ${done.status}: ${done.stderr}`);
    times.push(performance.now() - started);
  }
  return median(times);
}

async function main() {
  sizes();
  const opens = Date.UTC(2029, 5, 1, 12, 0, 0) / 1000;
  const round = roundAt(opens);
  const relay = await startRelay(["--latest", String(round)]);
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser);
    const sources = { relays: [relay.url], chain: TEST_CHAIN_JSON };
    await setSources(page, sources);
    const plain = await sealAndSave(page, { letter: "给小雨：生日快乐！\n", moment: localInput(opens), age: false });
    const locked = await sealAndSave(page, { letter: "给小雨：生日快乐！\n", moment: localInput(opens), password: "月光", age: false });
    await page.close();
    const rows = [
      { name: "strong .exe, no password", file: plain.exe },
      { name: "strong .exe, password (scrypt 2^18)", file: locked.exe, password: "月光" },
    ];
    const classic = join(work, "classic.exe");
    writeFileSync(join(work, "letter.txt"), "给小雨：生日快乐！\n");
    const sealed = await run(VESPERIN, ["seal", join(work, "letter.txt"), "--opens", "2029-06-01T20:00+08:00", "-o", classic]);
    if (sealed.status !== 0) throw new Error(`vesperin seal: exit ${sealed.status}: ${sealed.stderr}`);
    rows.push({ name: "classic .exe (time: the chain's newest round)", file: classic, sources, classic: true });
    const timeServer = await startTimeServer(new Date(opens * 1000).toUTCString());
    console.log(`\nfile chosen -> letter shown, median of ${runs} (headless Chromium, loopback relay; network = until the verdict)`);
    for (const row of rows) {
      const times = [];
      for (let i = 0; i < runs; i++) times.push(await timeOpen(browser, row.file, row));
      const cli = await timeCli(row.file, row.classic ? ["--time-server", timeServer.url] : ["--relay", relay.url], row.password);
      const page = median(times.map((t) => t.total));
      console.log(`  ${row.name.padEnd(48)} page ${page.toFixed(0).padStart(5)} ms (network ${median(times.map((t) => t.network)).toFixed(0)} ms)` +
        `   vesperin open ${cli.toFixed(0)} ms, ratio ${(page / cli).toFixed(2)}`);
    }
    timeServer.close();
  } finally {
    await browser.close();
    await relay.stop();
  }
}

await main();
