// A drand chain as the tests' peers see it: the chain hash, round times and
// beacons of the scheme bls-unchained-g1-rfc9380 (signatures on G1, public
// key on G2). The curve arithmetic is @noble/curves, the implementation
// tlock-js uses, so nothing here shares code with the product's own core.

import { createHash } from "node:crypto";
import { bls12_381 } from "@noble/curves/bls12-381";

export const SCHEME = "bls-unchained-g1-rfc9380";
export const DST = "BLS_SIG_BLS12381G1_XMD:SHA-256_SSWU_RO_NUL_";

export function sha256(...parts) {
  const h = createHash("sha256");
  for (const p of parts) h.update(p);
  return h.digest();
}

// drand's chain hash: SHA-256 over the period (u32, big-endian), the genesis
// time (i64, big-endian), the compressed public key, the group hash and,
// for any beacon other than "default", the beacon id.
export function chainHash(info) {
  const head = Buffer.alloc(12);
  head.writeUInt32BE(info.period, 0);
  head.writeBigInt64BE(BigInt(info.genesis_time), 4);
  const parts = [head, Buffer.from(info.public_key, "hex"), Buffer.from(info.groupHash, "hex")];
  const id = info.metadata?.beaconID ?? "";
  if (id !== "" && id !== "default") parts.push(Buffer.from(id, "utf8"));
  return sha256(...parts).toString("hex");
}

// Round r is published at genesis + (r - 1) * period (seconds since 1970).
export function roundTime(info, round) {
  return info.genesis_time + (round - 1) * info.period;
}

// The round out at moment t: the last one whose time is at or before t
// (0 before genesis).
export function latestRoundAt(info, t) {
  if (t < info.genesis_time) return 0;
  return Math.floor((t - info.genesis_time) / info.period) + 1;
}

// The first round whose time is at or after t: the round a letter that
// opens at t is sealed to, never a second early.
export function firstRoundAtOrAfter(info, t) {
  return Math.max(1, Math.ceil((t - info.genesis_time) / info.period) + 1);
}

// The message a round's signature signs: SHA-256 of the round as a
// big-endian 64-bit number.
export function roundMessage(round) {
  const be = Buffer.alloc(8);
  be.writeBigUInt64BE(BigInt(round));
  return sha256(be);
}

function scalar(secretHex) {
  const k = BigInt("0x" + secretHex);
  if (k <= 0n || k >= bls12_381.params.r) throw new Error("secret key out of range");
  return k;
}

// The compressed G2 public key (96 bytes, hex) of a secret scalar (hex).
export function publicKey(secretHex) {
  return Buffer.from(bls12_381.G2.ProjectivePoint.BASE.multiply(scalar(secretHex)).toRawBytes(true)).toString("hex");
}

// The signature of a round: secret key times hash-to-G1 of its message,
// compressed (48 bytes, hex).
export function signRound(secretHex, round) {
  const point = bls12_381.G1.hashToCurve(roundMessage(round), { DST });
  return Buffer.from(point.multiply(scalar(secretHex)).toRawBytes(true)).toString("hex");
}

// A beacon as drand's relays answer it; randomness is SHA-256 of the
// signature bytes.
export function beacon(round, signatureHex) {
  return {
    round,
    randomness: sha256(Buffer.from(signatureHex, "hex")).toString("hex"),
    signature: signatureHex,
  };
}
