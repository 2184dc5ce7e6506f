// Opens a letter in the page, as a person does in it, for tests that seal
// elsewhere (the builder, the command line): headless Chromium chooses the
// file, waits for the page to open it, and saves each of its files with
// the page's own button for it.
//
//   node tests/page/open.mjs -i FILE [--relay URL]... [--chain-info FILE]
//        [--password-file F] [--files DIR]
//
// Prints the letter's words (UTF-8) on stdout; with --files, each file is
// saved into DIR (which must exist) under the name the page gives it. The
// page is PAGE_HTML or build/page-test/vesperin.html.
//
// Exit codes: 0 opened, 2 bad arguments, 3 the page did not open the letter.

import { copyFileSync, existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { parseArgs } from "node:util";

import { chooseFile, launchBrowser, openPage, openState, setSources, statusText, submitPassword, waitForDownload }
  from "./support.mjs";

function fail(code, message) {
  process.stderr.write(`open: ${message}\n`);
  process.exit(code);
}

let args;
try {
  ({ values: args } = parseArgs({
    options: {
      input: { type: "string", short: "i" },
      relay: { type: "string", multiple: true, default: [] },
      "chain-info": { type: "string" },
      "password-file": { type: "string" },
      files: { type: "string" },
    },
    strict: true,
  }));
} catch (e) {
  fail(2, e.message);
}
if (!args.input) fail(2, "needs -i FILE");
if (args.files && !existsSync(args.files)) fail(2, `--files: no folder ${args.files}`);
const chain = args["chain-info"] ? readFileSync(args["chain-info"], "utf8").trim() : "";

const browser = await launchBrowser();
try {
  const page = await openPage(browser, { timeZone: "UTC" });
  if (args.relay.length > 0 || chain) await setSources(page, { relays: args.relay, chain });
  await chooseFile(page, args.input);
  await page.waitForFunction(() => ["open", "password", "too-early", "error"]
    .includes(document.getElementById("status").dataset.state), { timeout: 120000, polling: 100 }).catch(() => {});
  if ((await openState(page)) === "password") {
    if (!args["password-file"]) throw new Error("the letter asks for a password");
    const typed = readFileSync(args["password-file"], "utf8").split(/\r?\n/)[0];
    const result = await submitPassword(page, typed, 120000);
    if (result !== "open") throw new Error(`the password: ${result}`);
  }
  if ((await openState(page)) !== "open") {
    throw new Error(`the page shows "${await openState(page)}": ${await statusText(page)}`);
  }
  const words = await page.$eval("#letter", (e) => e.textContent);
  if (args.files) {
    const count = await page.$$eval("[id^=save-file-]", (all) => all.length);
    for (let i = 0; i < count; ++i) {
      const before = page.saved.length;
      await page.click(`#save-file-${i}`);
      const download = await waitForDownload(page, before, 60000);
      copyFileSync(download.path, join(args.files, download.name));
    }
  }
  process.stdout.write(words);
} catch (e) {
  await browser.close();
  fail(3, e.message);
}
await browser.close();
