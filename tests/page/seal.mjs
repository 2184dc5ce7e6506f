// Seals a letter through the page, as a person does in it, for tests that
// open the page's letters elsewhere (the strong viewer under Wine, the
// command line): headless Chromium fills the sealing form and saves what
// the page offers.
//
//   node tests/page/seal.mjs -i LETTER --opens ISO8601 [--password-file F]
//        [--relay URL]... [--chain-info FILE] [--recovery-key AGE1...]
//        [--attach FILE]... [--exe OUT] [--age OUT]
//
// LETTER is UTF-8, taken whole. --opens is a moment with its offset
// ("2029-06-01T12:00:00Z"). --password-file's first line is the password,
// as the command line takes it. --relay and --chain-info go under "time
// sources" (without them: quicknet and its public relays). The page is
// PAGE_HTML or build/page-test/vesperin.html (scripts/page_test.sh
// --build-only builds it). --recovery-key seals to the sealer's own key
// (its recipient); --attach adds a file to the letter, in order, as a
// person chooses it in the form. Prints the page's "sealed" line.
//
// Exit codes: 0 sealed, 2 bad arguments, 3 the page refused or failed.

import { copyFileSync, readFileSync } from "node:fs";
import { parseArgs } from "node:util";

import { launchBrowser, localInput, openPage, saveSealed, sealInPage, setSources } from "./support.mjs";

function fail(code, message) {
  process.stderr.write(`seal: ${message}\n`);
  process.exit(code);
}

let args;
try {
  ({ values: args } = parseArgs({
    options: {
      input: { type: "string", short: "i" },
      opens: { type: "string" },
      "password-file": { type: "string" },
      relay: { type: "string", multiple: true, default: [] },
      "chain-info": { type: "string" },
      "recovery-key": { type: "string" },
      attach: { type: "string", multiple: true, default: [] },
      exe: { type: "string" },
      age: { type: "string" },
    },
    strict: true,
  }));
} catch (e) {
  fail(2, e.message);
}
if (!args.input || !args.opens || (!args.exe && !args.age)) fail(2, "needs -i LETTER, --opens and --exe or --age");
const opens = Date.parse(args.opens);
if (Number.isNaN(opens) || !/(Z|[+-]\d\d:\d\d)$/.test(args.opens)) fail(2, `--opens: not a moment with an offset: ${args.opens}`);
const letter = readFileSync(args.input, "utf8");
const password = args["password-file"] ? readFileSync(args["password-file"], "utf8").split(/\r?\n/)[0] : "";
const chain = args["chain-info"] ? readFileSync(args["chain-info"], "utf8").trim() : "";

const browser = await launchBrowser();
try {
  const page = await openPage(browser, { timeZone: "UTC" });
  if (args.relay.length > 0 || chain) await setSources(page, { relays: args.relay, chain });
  await sealInPage(page, {
    letter,
    moment: localInput(Math.floor(opens / 1000), "UTC"),
    password,
    exe: Boolean(args.exe),
    age: Boolean(args.age),
    farAck: true,
    key: args["recovery-key"] ? "mine" : "none",
    recipient: args["recovery-key"] || "",
  });
  if (args.attach.length > 0) {
    await (await page.$("#attach")).uploadFile(...args.attach);
    await page.waitForFunction((n) => document.querySelectorAll("#attached li").length === n,
      { timeout: 20000, polling: 100 }, args.attach.length);
  }
  await page.waitForFunction(() => !document.getElementById("seal-submit").disabled, { timeout: 20000, polling: 100 })
    .catch(async () => { throw new Error(`the form does not seal: ${await page.$eval("#seal-problems", (e) => e.textContent)}`); });
  await page.click("#seal-submit");
  await page.waitForFunction(() => document.getElementById("seal-done") !== null, { timeout: 120000, polling: 100 });
  const saved = await saveSealed(page);
  saved.line = await page.$eval("#seal-done", (element) => element.innerText);
  if (args.exe) copyFileSync(saved.exe, args.exe);
  if (args.age) copyFileSync(saved.age, args.age);
  process.stdout.write(`${saved.line}\n`);
} catch (e) {
  await browser.close();
  fail(3, e.message);
}
await browser.close();
