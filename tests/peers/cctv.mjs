// Writes the age format's community test vectors (npm package cctv-age) as
// files, one a vector, named as in the vectors' own testdata folder, bytes
// unchanged: each starts with its textual header (expect, payload,
// passphrase, armored, compressed, ...), an empty line, then the age file.
//
//   node tests/peers/cctv.mjs OUTDIR
//
// The package comes from this folder's node_modules, or else from NODE_PATH.
// Prints "N vectors written to OUTDIR" on standard error. Exit codes: 0
// written, 2 bad arguments, 4 the package or a file could not be had.
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

const args = process.argv.slice(2);
if (args.length !== 1 || args[0].startsWith("-")) {
    process.stderr.write("cctv: usage: cctv.mjs OUTDIR\n");
    process.exit(2);
}
const outdir = args[0];

let vectors;
try {
    vectors = await import("cctv-age");
} catch {
    try {
        // ES modules ignore NODE_PATH; the CommonJS resolver does not.
        vectors = await import(createRequire(import.meta.url).resolve("cctv-age"));
    } catch (e) {
        process.stderr.write(`cctv: the npm package cctv-age is not installed: ${e.message}\n`);
        process.exit(4);
    }
}

const names = Object.keys(vectors).filter((name) => name !== "default").sort();
try {
    mkdirSync(outdir, { recursive: true });
    for (const name of names) {
        // Each export is named after its file; refuse anything that could not
        // be one rather than write outside OUTDIR.
        if (!/^[A-Za-z0-9][A-Za-z0-9_.-]*$/.test(name)) throw new Error(`unexpected vector name "${name}"`);
        writeFileSync(join(outdir, name), vectors[name]);
    }
} catch (e) {
    process.stderr.write(`cctv: cannot write the vectors to ${outdir}: ${e.message}\n`);
    process.exit(4);
}
process.stderr.write(`${names.length} vectors written to ${outdir}\n`);
