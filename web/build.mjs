// Builds the page: one self-contained HTML file from web/page.html, the
// style, the bundled modules of web/src, the WebAssembly core and, when
// given, the strong viewer's image. The same inputs give the same bytes.
//
//   node web/build.mjs --core page_core.wasm [--viewer strong_viewer.exe] --out vesperin.html
//
// The page's Content-Security-Policy allows its own script and style (by
// their hashes), WebAssembly, requests to http and https addresses (the
// relays a person or a file names), and blob: URLs for images and media
// alone (a letter's photos and recordings, made by the page from the
// letter it opened); nothing else loads: no frame, object or page from a
// letter. WebAssembly needs
// 'wasm-unsafe-eval', and browsers from before that keyword (Safari 15 on
// the phones that cannot leave iOS 15, Chrome before 97) compile it only
// under 'unsafe-eval': both stand, so an old phone can open a letter too.
// The page itself evaluates no text as code, and no script runs that is
// not its own.

import { createHash } from "node:crypto";
import { readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import * as esbuild from "esbuild";

const here = dirname(fileURLToPath(import.meta.url));
// Browsers from about 2021 on: WebAssembly, async functions, optional chaining.
const TARGETS = ["es2020", "chrome90", "firefox90", "safari15", "edge90"];

function fail(message) {
  process.stderr.write(`build: ${message}\n`);
  process.exit(2);
}

function sha256(text) {
  return createHash("sha256").update(text, "utf8").digest("base64");
}

async function bundleScript() {
  const result = await esbuild.build({
    entryPoints: [join(here, "src/main.js")],
    bundle: true,
    format: "iife",
    minify: true,
    target: TARGETS,
    charset: "utf8",
    legalComments: "none",
    write: false,
    logLevel: "warning",
  });
  // Inline, "</script" would end the element early.
  return result.outputFiles[0].text.trim().replaceAll("</script", "<\\/script");
}

async function bundleStyle() {
  const css = readFileSync(join(here, "style.css"), "utf8");
  const result = await esbuild.transform(css, { loader: "css", minify: true, target: TARGETS, charset: "utf8" });
  return result.code.trim();
}

function base64Lines(bytes) {
  return bytes.toString("base64").replace(/.{1,76}/g, "$&\n");
}

async function main() {
  const { values } = parseArgs({
    options: { core: { type: "string" }, viewer: { type: "string" }, out: { type: "string" } },
    strict: true,
  });
  if (!values.core || !values.out) fail("usage: build.mjs --core CORE.wasm [--viewer IMAGE.exe] --out PAGE.html");
  const core = readFileSync(values.core);
  if (core.subarray(0, 4).toString("latin1") !== "\0asm") fail(`${values.core} is not a WebAssembly module`);
  let viewer = null;
  if (values.viewer) {
    viewer = readFileSync(values.viewer);
    if (viewer.length < 64 || viewer.subarray(0, 2).toString("latin1") !== "MZ") fail(`${values.viewer} is not a Windows program`);
  }
  const [script, style] = await Promise.all([bundleScript(), bundleStyle()]);
  const csp = [
    "default-src 'none'",
    `script-src 'sha256-${sha256(script)}' 'wasm-unsafe-eval' 'unsafe-eval'`,
    `style-src 'sha256-${sha256(style)}'`,
    "connect-src http: https:",
    "img-src data: blob:",
    "media-src blob:",
    "base-uri 'none'",
    "form-action 'none'",
  ].join("; ");
  const parts = {
    CSP: csp,
    STYLE: style,
    SCRIPT: script,
    CORE: `\n${base64Lines(core)}`,
    VIEWER: viewer ? `\n${base64Lines(viewer)}` : "",
  };
  const template = readFileSync(join(here, "page.html"), "utf8");
  const page = template.replace(/\{\{(\w+)\}\}/g, (whole, name) => {
    if (!(name in parts)) fail(`page.html names an unknown part ${whole}`);
    return parts[name];
  });
  const partial = `${values.out}.part`;
  writeFileSync(partial, page);
  renameSync(partial, values.out);
  const size = Buffer.byteLength(page);
  process.stdout.write(`${values.out}: ${size} bytes (script ${Buffer.byteLength(script)}, style ${Buffer.byteLength(style)}, ` +
    `core ${core.length} as ${Buffer.byteLength(parts.CORE)} base64, viewer ${viewer ? viewer.length : 0})\n`);
}

main().catch((e) => fail(e.stack || String(e)));
