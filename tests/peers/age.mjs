// Drives age-encryption, the TypeScript age implementation, for passphrase
// (scrypt) files, the inner layer of a password-sealed strong letter, and
// for X25519 identities, a strong letter's recovery key.
//
//   node tests/peers/age.mjs encrypt (--passphrase TEXT | --passphrase-file F)
//        [--work-factor N] [--armor] [-i IN] [-o OUT]
//   node tests/peers/age.mjs decrypt (--passphrase TEXT | --passphrase-file F | --identity F)
//        [-i IN] [-o OUT]
//
// --identity F is an identity file as age-keygen writes it: each line an
// identity (AGE-SECRET-KEY-1...), a "#" comment or blank.
// The passphrase is taken exactly as given: --passphrase-file uses the
// file's whole content as UTF-8, nothing trimmed (no final newline removed).
// encrypt: IN (default standard input) is the plaintext; OUT (default
// standard output) the binary age file with one scrypt stanza, or with
// --armor the armored text. --work-factor is scrypt's log2 N (default 18,
// as age writes).
// decrypt: IN is a binary or armored age file (leading blanks allowed
// before the armor); OUT gets the plaintext. This library refuses work
// factors above 20.
//
// Exit codes (messages on standard error, "age: ..."):
//   0  done
//   2  bad arguments
//   3  damaged or unsupported: not an age file, bad armor, stanza, header
//      MAC or payload, a work factor above 20
//   4  input or passphrase file unreadable, output unwritable
//   8  wrong passphrase or identity: no stanza opened with it

import { readFileSync } from "node:fs";
import { Decrypter, Encrypter, armor } from "age-encryption";
import { EXIT_USAGE, EXIT_UNREADABLE, die, parseCommand, readInput, writeOutputAndExit } from "./cli.mjs";

const NAME = "age";
const EXIT = { damaged: 3, wrongPassphrase: 8 };
const USAGE = `usage: age.mjs encrypt (--passphrase TEXT | --passphrase-file F) [--work-factor N] [--armor] [-i IN] [-o OUT]
       age.mjs decrypt (--passphrase TEXT | --passphrase-file F | --identity F) [-i IN] [-o OUT]`;

const common = {
  passphrase: { type: "string" },
  "passphrase-file": { type: "string" },
  input: { type: "string", short: "i" },
  output: { type: "string", short: "o" },
};

function passphrase(a) {
  if ((a.passphrase === undefined) === (a["passphrase-file"] === undefined)) {
    die(NAME, EXIT_USAGE, `give one of --passphrase and --passphrase-file\n${USAGE}`);
  }
  if (a.passphrase !== undefined) return a.passphrase;
  try {
    return readFileSync(a["passphrase-file"], "utf8");
  } catch (e) {
    die(NAME, EXIT_UNREADABLE, `cannot read ${a["passphrase-file"]}: ${e.message}`);
  }
}

async function encrypt(argv) {
  const a = parseCommand(NAME, USAGE, { ...common, "work-factor": { type: "string", default: "18" }, armor: { type: "boolean", default: false } }, argv);
  const logN = Number(a["work-factor"]);
  if (!/^\d+$/.test(a["work-factor"]) || logN < 1 || logN > 30) die(NAME, EXIT_USAGE, `--work-factor must be 1..30, not "${a["work-factor"]}"`);
  const e = new Encrypter();
  e.setPassphrase(passphrase(a));
  e.setScryptWorkFactor(logN);
  const file = await e.encrypt(readInput(NAME, a.input));
  writeOutputAndExit(NAME, a.output, a.armor ? Buffer.from(armor.encode(file), "latin1") : Buffer.from(file));
}

// The identities of an identity file.
function identities(path) {
  let text;
  try {
    text = readFileSync(path, "utf8");
  } catch (e) {
    die(NAME, EXIT_UNREADABLE, `cannot read ${path}: ${e.message}`);
  }
  const keys = text.split(/\r?\n/).filter((line) => line !== "" && !line.startsWith("#"));
  if (keys.length === 0) die(NAME, EXIT_USAGE, `${path} holds no identity`);
  return keys;
}

async function decrypt(argv) {
  const a = parseCommand(NAME, USAGE, { ...common, identity: { type: "string" } }, argv);
  const d = new Decrypter();
  if (a.identity !== undefined) {
    if (a.passphrase !== undefined || a["passphrase-file"] !== undefined) die(NAME, EXIT_USAGE, `give a passphrase or --identity, not both\n${USAGE}`);
    for (const key of identities(a.identity)) d.addIdentity(key);
  } else {
    d.addPassphrase(passphrase(a));
  }
  let file = readInput(NAME, a.input);
  let plaintext;
  try {
    const text = file.toString("latin1");
    if (text.trimStart().startsWith("-----BEGIN AGE ENCRYPTED FILE-----")) file = armor.decode(text);
    plaintext = await d.decrypt(file);
  } catch (e) {
    const m = String(e?.message ?? e);
    if (/no identity matched/.test(m)) die(NAME, EXIT.wrongPassphrase, `wrong passphrase or identity: ${m}`);
    die(NAME, EXIT.damaged, `damaged or unsupported: ${m}`);
  }
  writeOutputAndExit(NAME, a.output, Buffer.from(plaintext));
}

const [command, ...rest] = process.argv.slice(2);
if (command === "encrypt") await encrypt(rest);
else if (command === "decrypt") await decrypt(rest);
else die(NAME, EXIT_USAGE, USAGE);
