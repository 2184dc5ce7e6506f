// Writes the age format's community test vectors (npm package cctv-age) as
// files, one a vector, named as in the vectors' own testdata folder, bytes
// unchanged: each starts with its textual header (expect, payload,
// passphrase, armored, compressed, ...), an empty line, then the age file.
//
//   node tests/peers/cctv.mjs OUTDIR
//
// OUTDIR is made when missing; files already there with these names are
// replaced. Prints "N vectors written to OUTDIR" on standard error.
// Exit codes: 0 written, 2 bad arguments, 4 a file could not be written.

import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import * as vectors from "cctv-age";
import { EXIT_USAGE, EXIT_UNREADABLE, die } from "./cli.mjs";

const NAME = "cctv";
const args = process.argv.slice(2);
if (args.length !== 1 || args[0].startsWith("-")) die(NAME, EXIT_USAGE, "usage: cctv.mjs OUTDIR");
const outdir = args[0];

const names = Object.keys(vectors).filter((name) => name !== "default").sort();
try {
  mkdirSync(outdir, { recursive: true });
  for (const name of names) {
    // The package names each export after its file; refuse anything that
    // could not be one, rather than write outside OUTDIR.
    if (!/^[A-Za-z0-9][A-Za-z0-9_.-]*$/.test(name)) throw new Error(`unexpected vector name "${name}"`);
    writeFileSync(join(outdir, name), vectors[name]);
  }
} catch (e) {
  die(NAME, EXIT_UNREADABLE, `cannot write the vectors to ${outdir}: ${e.message}`);
}
process.stderr.write(`${names.length} vectors written to ${outdir}\n`);
