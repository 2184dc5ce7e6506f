// The test chain: a drand chain of our own key, served by loopback relays
// (relay.mjs) so that tests can sign any round. TEST ONLY: both secret keys
// below are public in this repository; nothing real may ever be sealed to
// this chain.
//
//   node tests/peers/make-test-chain.mjs          writes test-chain.json beside it
//   node tests/peers/make-test-chain.mjs --check  exits 1 when the file differs
//
// test-chain.json is the chain's /info JSON exactly as a relay serves it,
// so `--chain-info tests/peers/test-chain.json` works as for a real chain.

import { readFileSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { SCHEME, chainHash, publicKey, sha256 } from "./chain.mjs";

// SHA-256 of "vesperin test chain: beacon key", reduced modulo the group order.
export const SECRET_KEY = "001157ce703a21d4bf3b6836659b3cfa5cf5826930af5252899fba47d567484e";

// SHA-256 of "vesperin test chain: wrong key", reduced modulo the group order:
// what a relay that signs wrongly signs with.
export const WRONG_SECRET_KEY = "6f8a3ed097ad8c189499818ee74d9da3d9f4db64784f2568aca492e584333410";

export const INFO_PATH = fileURLToPath(new URL("./test-chain.json", import.meta.url));

// 2024-01-01 00:00:00 UTC: well in the past, because tlock-js compares a
// round's time with the computer's clock and refuses rounds still to come.
const GENESIS = 1704067200;
const PERIOD = 3;
const BEACON_ID = "vesperin-test";

// drand's group hash is the hash of the group that ran the key generation;
// this chain had no group, so it is a fixed value: SHA-256 of a label.
const GROUP_HASH = sha256("vesperin test chain: group").toString("hex");

// The /info JSON, fields in the order drand's relays write them.
export function makeInfo() {
  const info = {
    public_key: publicKey(SECRET_KEY),
    period: PERIOD,
    genesis_time: GENESIS,
    hash: "",
    groupHash: GROUP_HASH,
    schemeID: SCHEME,
    metadata: { beaconID: BEACON_ID },
  };
  info.hash = chainHash(info);
  return info;
}

export function infoText(info) {
  return JSON.stringify(info) + "\n";
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const text = infoText(makeInfo());
  if (process.argv.includes("--check")) {
    const current = readFileSync(INFO_PATH, "utf8");
    if (current !== text) {
      process.stderr.write("test-chain.json is not what make-test-chain.mjs makes: run node tests/peers/make-test-chain.mjs\n");
      process.exit(1);
    }
  } else {
    writeFileSync(INFO_PATH, text);
    process.stdout.write(text);
  }
}
