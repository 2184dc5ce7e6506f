// Prints what opening a large letter with files costs the page: the time
// from the file chosen to its words and files shown, the core's
// WebAssembly memory, and the peak resident memory of each of Chromium's
// processes, for a letter of MIB mebibytes of files sealed by `vesperin
// seal --attach` (one file of random bytes, which nothing compresses).
// Figures, not a test: nothing here passes or fails on a size or a time.
//
//   node tests/page/measure_files.mjs [MIB]     (default 100; a letter holds 256 at most)
//   (scripts/page_test.sh --build-only builds the page and the command line first)

import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { join } from "node:path";

import {
  TEST_CHAIN_JSON, chooseFile, coreMemoryBytes, launchBrowser, openPage, roundAt, sealStrongWithCli, setSources, startRelay,
  waitOpenState, workDir,
} from "./support.mjs";

const mib = Number(process.argv[2] || 100);
const work = workDir("measure-files");

// Peak resident memory (VmHWM) of a process and every process under it, in bytes: {pid: [name, bytes]}.
function peaks(root) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // gone meanwhile
    }
  }
  const family = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (family.has(parent) && !family.has(pid)) {
        family.add(pid);
        grew = true;
      }
    }
  }
  const result = {};
  for (const pid of family) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      const hwm = /^VmHWM:\s+(\d+) kB/m.exec(status);
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      const type = /--type=([a-z-]+)/.exec(cmdline);
      if (hwm) result[pid] = [type ? type[1] : "browser", Number(hwm[1]) * 1024];
    } catch {
      // gone meanwhile
    }
  }
  return result;
}

function mb(bytes) {
  return `${(bytes / 1048576).toFixed(0)} MiB`;
}

async function main() {
  const opens = Date.UTC(2025, 5, 1, 12, 0, 0) / 1000;
  const relay = await startRelay(["--latest", String(roundAt(opens))]);
  const big = join(work, "recording.bin");
  writeFileSync(big, randomBytes(mib * 1048576 - 4096));
  const started = performance.now();
  const sealed = await sealStrongWithCli(work, "large", { letter: "给小雨：这些都是你小时候的录音。\n", opens, relays: [relay.url], attach: [big] });
  console.log(`letter with files: ${mib} MiB of files, sealed by vesperin in ${((performance.now() - started) / 1000).toFixed(1)} s, ` +
    `${readFileSync(sealed).length} bytes`);
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser);
    await setSources(page, { relays: [relay.url], chain: TEST_CHAIN_JSON });
    const before = peaks(browser.process().pid);
    await page.evaluate(() => {
      window.marks = {};
      document.getElementById("file").addEventListener("change", () => { window.marks.chosen = performance.now(); }, true);
      new MutationObserver(() => {
        const state = document.getElementById("status").dataset.state;
        if (!(state in window.marks)) window.marks[state] = performance.now();
      }).observe(document.getElementById("status"), { attributes: true, attributeFilter: ["data-state"] });
    });
    await chooseFile(page, sealed);
    await waitOpenState(page, "open", 600000);
    const marks = await page.evaluate(() => window.marks);
    const shown = await page.$$eval(".letter-file .file-size", (all) => all.map((e) => e.textContent));
    const core = await coreMemoryBytes(page);
    const metrics = await page.metrics();
    const after = peaks(browser.process().pid);
    console.log(`file chosen -> words and files shown: ${(marks.open - marks.chosen).toFixed(0)} ms (files listed: ${shown.join(", ")})`);
    console.log(`the core's WebAssembly memory: ${mb(core)} (${(core / (mib * 1048576)).toFixed(2)} times the files)`);
    console.log(`the page's JavaScript heap: ${mb(metrics.JSHeapUsedSize)} used of ${mb(metrics.JSHeapTotalSize)}`);
    console.log("peak resident memory of Chromium's processes (before the letter -> after it opened):");
    for (const [pid, [type, bytes]] of Object.entries(after)) {
      const was = before[pid] ? before[pid][1] : 0;
      console.log(`  ${type.padEnd(10)} ${String(pid).padStart(7)}  ${mb(was).padStart(9)} -> ${mb(bytes).padStart(9)}`);
    }
    await page.close();
  } finally {
    await browser.close();
    await relay.stop();
  }
}

await main();
