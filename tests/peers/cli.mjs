// What the drivers share: arguments, input, output and how they end.

import { readFileSync, writeFileSync } from "node:fs";
import { parseArgs } from "node:util";

export const EXIT_USAGE = 2;
export const EXIT_UNREADABLE = 4;

// Writes "NAME: message" on standard error and ends with code.
export function die(name, code, message) {
  process.stderr.write(`${name}: ${message}\n`);
  process.exit(code);
}

// Parses argv after the command; a wrong argument ends with the usage.
export function parseCommand(name, usage, options, argv) {
  try {
    return parseArgs({ args: argv, options, strict: true, allowPositionals: false }).values;
  } catch (e) {
    die(name, EXIT_USAGE, `${e.message}\n${usage}`);
  }
}

// The bytes of -i FILE, or of standard input.
export function readInput(name, path) {
  try {
    return readFileSync(path ?? 0);
  } catch (e) {
    die(name, EXIT_UNREADABLE, `cannot read ${path ?? "standard input"}: ${e.message}`);
  }
}

// Writes bytes to -o FILE, or to standard output, then ends with code 0.
export function writeOutputAndExit(name, path, bytes) {
  if (path !== undefined) {
    try {
      writeFileSync(path, bytes);
    } catch (e) {
      die(name, EXIT_UNREADABLE, `cannot write ${path}: ${e.message}`);
    }
    process.exit(0);
  }
  process.stdout.write(bytes, () => process.exit(0));
}
