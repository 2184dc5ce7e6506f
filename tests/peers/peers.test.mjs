// Checks the peers themselves: the relay answers as drand's relays do and
// its beacons verify in tlock-js; tlock-js seals to a round and opens it
// once the relay serves it, and not before; every fault the relay can play
// ends tlock-js the way the drivers document; age-encryption round-trips
// through age.mjs, and opens with an age-keygen identity; cctv.mjs writes
// the vectors unchanged.
//
//   node --test tests/peers/

import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import * as vectors from "cctv-age";
import tlock from "tlock-js";
import { run as runProgram, startRelay } from "./processes.mjs";
import { chainHash, firstRoundAtOrAfter, latestRoundAt, roundTime, sha256 } from "./chain.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const peer = (name) => join(here, name);
const testInfo = JSON.parse(readFileSync(peer("test-chain.json"), "utf8"));
const HASH = testInfo.hash;
const QUICKNET = peer("vectors/quicknet-12040883.json");
const GO_VECTOR = peer("vectors/quicknet-12040883-hello-world.age");

const work = mkdtempSync(join(tmpdir(), "peers-test-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));
let files = 0;
function file(bytes) {
  const path = join(work, `f${files++}`);
  writeFileSync(path, bytes);
  return path;
}

// Runs a peer script; resolves to {status, stdout (Buffer), stderr}.
function run(script, args, options = {}) {
  return runProgram(process.execPath, [peer(script), ...args], { timeout: 30, ...options });
}

function exited(child, seconds) {
  return new Promise((resolve, reject) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => reject(new Error(`still running after ${seconds} s`)), seconds * 1000);
    child.on("exit", (code) => { clearTimeout(timer); resolve(code); });
  });
}

async function get(url) {
  const res = await fetch(url);
  return { status: res.status, headers: res.headers, body: await res.text() };
}

const LETTERS = [
  ["UTF-8 with an emoji and line breaks", Buffer.from("致孩子：\n卡号 6222 0000 1111 2222\n😀 end\n")],
  ["more than one 64 KiB chunk", Buffer.alloc(70000, "写")],
  ["exactly one full chunk", Buffer.alloc(65536, 0x61)],
];

test("the chain hash is drand's: it reproduces quicknet's published hash", () => {
  const quicknet = JSON.parse(readFileSync(QUICKNET, "utf8")).info;
  assert.equal(chainHash(quicknet), quicknet.hash);
  assert.equal(chainHash(tlock.defaultChainInfo), tlock.defaultChainInfo.hash);
  assert.equal(chainHash(testInfo), HASH);
});

test("test-chain.json is what make-test-chain.mjs makes", async () => {
  const r = await run("make-test-chain.mjs", ["--check"]);
  assert.equal(r.status, 0, r.stderr);
});

test("round times agree with tlock-js's client library, and a moment's round is never early", () => {
  const g = testInfo.genesis_time;
  for (const round of [1, 2, 3, 1000, 30000000]) {
    const t = roundTime(testInfo, round);
    assert.equal(t * 1000, tlock.roundTime(testInfo, round), `round ${round}`);
    assert.equal(tlock.roundAt(t * 1000, testInfo), round, `round ${round}`);
    assert.equal(latestRoundAt(testInfo, t), round);
    assert.equal(latestRoundAt(testInfo, t - 1), round - 1);
    assert.equal(firstRoundAtOrAfter(testInfo, t), round);
    assert.equal(firstRoundAtOrAfter(testInfo, t - 1), round);
    assert.equal(firstRoundAtOrAfter(testInfo, t + 1), round + 1);
  }
  assert.equal(firstRoundAtOrAfter(testInfo, g - 1000), 1);
  assert.equal(latestRoundAt(testInfo, g - 1), 0);
});

test("the relay answers as drand's relays do", async (t) => {
  const relay = await startRelay(["--latest", "1000"]);
  t.after(relay.stop);
  const json = "application/json";
  const text = "text/plain; charset=utf-8";
  const rows = [
    // path, status, content type, body check
    [`/${HASH}/public/1000`, 200, json, (b) => JSON.parse(b).round === 1000],
    [`/public/1000`, 200, json, (b) => JSON.parse(b).round === 1000],
    [`/${HASH.toUpperCase()}/public/1`, 200, json, (b) => JSON.parse(b).round === 1],
    [`/${HASH}/public/latest`, 200, json, (b) => JSON.parse(b).round === 1000],
    [`/${HASH}/public/0`, 200, json, (b) => JSON.parse(b).round === 1000],
    [`/${HASH}/public/latest?1700000000000`, 200, json, (b) => JSON.parse(b).round === 1000],
    [`/${HASH}/public/1001`, 404, json, (b) => b === ""],
    [`/${HASH}/public/18446744073709551615`, 404, json, (b) => b === ""],
    [`/${HASH}/public/18446744073709551616`, 400, text, () => true],
    [`/${HASH}/info`, 200, json, (b) => b + "\n" === readFileSync(peer("test-chain.json"), "utf8")],
    [`/info`, 200, json, (b) => JSON.parse(b).hash === HASH],
    [`/chains`, 200, json, (b) => JSON.parse(b)[0] === HASH],
    [`/${"0".repeat(64)}/public/1`, 404, text, () => true],
    [`/${"0".repeat(64)}/info`, 404, text, () => true],
    [`/${HASH}/public/-1`, 404, text, () => true],
    [`/${HASH}/public/1x`, 404, text, () => true],
    [`/nothing`, 404, text, () => true],
  ];
  for (const [path, status, type, check] of rows) {
    const r = await get(relay.url + path);
    assert.equal(r.status, status, path);
    assert.equal(r.headers.get("access-control-allow-origin"), "*", path);
    assert.equal(r.headers.get("content-type"), type, path);
    assert.ok(check(r.body), `${path}: ${r.body}`);
  }

  // A beacon: keys in the relay's order, randomness the hash of the signature.
  const body = (await get(`${relay.url}/${HASH}/public/7`)).body;
  assert.match(body, /^\{"round":7,"randomness":"[0-9a-f]{64}","signature":"[0-9a-f]{96}"\}$/);
  const b = JSON.parse(body);
  assert.equal(b.randomness, sha256(Buffer.from(b.signature, "hex")).toString("hex"));
  assert.equal((await get(`${relay.url}/${HASH}/public/1000`)).headers.get("cache-control"), "public, max-age=604800, immutable");

  // Every drand request is in the log, in order, with its answer.
  const log = (await relay.state()).requests;
  assert.deepEqual(log.slice(0, 2).map((r) => [r.path, r.answer]), [[`/${HASH}/public/1000`, 200], ["/public/1000", 200]]);
  assert.equal(log.length, rows.length + 2);
});

test("the relay answers HTTP/1.0 and a path in absolute form, as a proxy is asked", async (t) => {
  const relay = await startRelay(["--latest", "3"]);
  t.after(relay.stop);
  const answer = await new Promise((resolve, reject) => {
    const socket = connect(relay.port, "127.0.0.1", () => {
      socket.end(`GET ${relay.url}/${HASH}/public/3 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n`);
    });
    const parts = [];
    socket.on("data", (d) => parts.push(d));
    socket.on("end", () => resolve(Buffer.concat(parts).toString("latin1")));
    socket.on("error", reject);
  });
  assert.match(answer, /^HTTP\/1\.1 200 OK\r\n/);
  assert.match(answer, /\r\n\r\n\{"round":3,/);
  assert.deepEqual((await relay.state()).requests.map((r) => r.path), [`/${HASH}/public/3`]);
});

test("the relay's other shapes and future status", async (t) => {
  const node = await startRelay(["--latest", "5", "--shape", "node", "--future-status", "425"]);
  t.after(node.stop);
  assert.match((await get(`${node.url}/${HASH}/public/5`)).body, /^\{"round":5,"signature":"[0-9a-f]{96}","randomness":"[0-9a-f]{64}"\}$/);
  const early = await get(`${node.url}/${HASH}/public/6`);
  assert.equal(early.status, 425);
  assert.equal(early.body, "Requested future beacon\n");
  assert.equal(early.headers.get("access-control-allow-origin"), "*");
});

test("the relay's control: a round is refused, then served, in one relay; bad values change nothing", async (t) => {
  const relay = await startRelay(["--latest", "41"]);
  t.after(relay.stop);
  assert.equal((await get(`${relay.url}/${HASH}/public/42`)).status, 404);
  assert.equal((await relay.control({ latest: 42 })).status, 200);
  assert.equal((await get(`${relay.url}/${HASH}/public/42`)).status, 200);
  for (const query of [{ latest: "x" }, { latest: "-1" }, { mode: "nonsense" }, { delay: "-2" }, { "future-status": "500" },
                       { latest: "5", mode: "nonsense" }, { latest: "5", clock: "1" }]) {
    const r = await relay.control(query);
    assert.equal(r.status, 400, JSON.stringify(query));
    assert.ok(r.body.error);
  }
  const s = await relay.state();
  assert.equal(s.latest, 42);
  assert.equal(s.mode, "ok");
  assert.equal(s.clock, false);
});

test("a flooding relay answers without end until its reader goes, and says how much went out", async (t) => {
  const relay = await startRelay(["--latest", "5", "--mode", "flood"]);
  t.after(relay.stop);
  const response = await fetch(`${relay.url}/${HASH}/public/latest`);
  assert.equal(response.status, 200);
  assert.equal(response.headers.get("content-length"), null, "no length announced: only reading finds the end");
  const reader = response.body.getReader();
  let read = 0;
  while (read < 4 << 20) read += (await reader.read()).value.length;
  await reader.cancel();
  let entry;
  for (let i = 0; i < 200 && !(entry && entry.sent !== undefined); i++) {
    await new Promise((resolve) => setTimeout(resolve, 25));
    entry = (await relay.state()).requests.find((q) => q.answer === "flood");
  }
  assert.ok(entry && entry.sent >= read && entry.sent < 64 << 20, `read ${read}, sent ${entry && entry.sent}`);
});

test("the relay by the clock: the latest round is the one out now, later ones are not; the next one is held until its time", async (t) => {
  const relay = await startRelay(["--clock"]);
  t.after(relay.stop);
  const before = latestRoundAt(testInfo, Math.floor(Date.now() / 1000));
  const latest = JSON.parse((await get(`${relay.url}/${HASH}/public/latest`)).body).round;
  const after = latestRoundAt(testInfo, Math.floor(Date.now() / 1000));
  assert.ok(before <= latest && latest <= after, `${before} <= ${latest} <= ${after}`);
  const ahead = await get(`${relay.url}/${HASH}/public/${after + 3}`);
  assert.equal(ahead.status, 404);
  assert.match(ahead.headers.get("cache-control"), /^public, must-revalidate, max-age=([4-9]|1\d)$/);

  await relay.control({ "hold-next": 1 });
  const next = latestRoundAt(testInfo, Math.floor(Date.now() / 1000)) + 1;
  const held = await get(`${relay.url}/${HASH}/public/${next}`);
  assert.equal(held.status, 200);
  assert.equal(JSON.parse(held.body).round, next);
  assert.ok(Date.now() / 1000 >= roundTime(testInfo, next), "answered before the round's time");
});

test("a relay of a recorded chain: quicknet's beacon opens the Go implementation's test file in tlock-js", async (t) => {
  const relay = await startRelay(["--recorded", QUICKNET]);
  t.after(relay.stop);
  const r = await run("tlock.mjs", ["decrypt", "--relay", relay.url, "--chain-info", QUICKNET, "-i", GO_VECTOR]);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout.toString(), "hello world");
  // The same relay does not serve the test chain.
  const wrong = await run("tlock.mjs", ["decrypt", "--relay", relay.url, "-i", GO_VECTOR]);
  assert.equal(wrong.status, 6, wrong.stderr);
});

test("tlock-js seals to a round, refuses it one round early and opens it when the relay serves it", async (t) => {
  const round = 5000;
  const relay = await startRelay(["--latest", String(round - 1)]);
  t.after(relay.stop);
  // Each letter in binary; the armor around a short letter and a full chunk.
  const cases = [...LETTERS.map(([name, letter]) => [name, letter, false]),
                 ...[LETTERS[0], LETTERS[2]].map(([name, letter]) => [`${name}, armored`, letter, true])];
  // The runs of each step are independent: they run side by side.
  const sealed = await Promise.all(cases.map(async ([name, letter, armor]) => {
    // Offline from the chain info, and through the relay's /info.
    const via = armor ? [] : ["--relay", relay.url];
    const r = await run("tlock.mjs", ["encrypt", "--round", String(round), ...via, ...(armor ? ["--armor"] : [])], { input: letter });
    assert.equal(r.status, 0, r.stderr);
    assert.match(r.stderr, new RegExp(`^round ${round}$`, "m"));
    const head = armor ? "-----BEGIN AGE ENCRYPTED FILE-----\n" : `age-encryption.org/v1\n-> tlock ${round} ${HASH}\n`;
    assert.ok(r.stdout.toString("latin1").startsWith(head), name);
    return [name, letter, file(r.stdout)];
  }));
  await Promise.all(sealed.map(async ([name, , path]) => {
    const r = await run("tlock.mjs", ["decrypt", "--relay", relay.url, "-i", path]);
    assert.equal(r.status, 1, `${name}: ${r.stderr}`);
    assert.equal(r.stdout.length, 0, name);
  }));
  await relay.control({ latest: round });
  await Promise.all(sealed.map(async ([name, letter, path]) => {
    const r = await run("tlock.mjs", ["decrypt", "--relay", relay.url, "-i", path]);
    assert.equal(r.status, 0, `${name}: ${r.stderr}`);
    assert.ok(r.stdout.equals(letter), name);
  }));
});

test("tlock-js seals to a moment at the round its client library gives", async () => {
  const round = 777;
  const t0 = roundTime(testInfo, round);
  for (const [at, expected] of [[t0, round], [t0 + 1, round], [t0 + 3, round + 1], [new Date(t0 * 1000).toISOString(), round]]) {
    const r = await run("tlock.mjs", ["encrypt", "--at", String(at)], { input: Buffer.from("x") });
    assert.equal(r.status, 0, r.stderr);
    assert.match(r.stderr, new RegExp(`^round ${expected}$`, "m"), String(at));
  }
});

test("every fault of the relay ends tlock-js's decryption as documented", async (t) => {
  const round = 300;
  const relay = await startRelay(["--latest", String(round)]);
  t.after(relay.stop);
  const sealed = await run("tlock.mjs", ["encrypt", "--round", String(round)], { input: Buffer.from("a letter") });
  assert.equal(sealed.status, 0, sealed.stderr);
  const path = file(sealed.stdout);
  const tampered = Buffer.from(sealed.stdout);
  tampered[tampered.length - 3] ^= 1;
  const rows = [
    // relay state, file, exit code
    [{ mode: "ok" }, path, 0],
    [{ mode: "ok", delay: "1" }, path, 0],
    [{ mode: "wrong-key", delay: "0" }, path, 5],
    [{ mode: "wrong-round" }, path, 5],
    [{ mode: "error-500" }, path, 7],
    [{ mode: "not-json" }, path, 7],
    [{ mode: "close" }, path, 7],
    [{ mode: "hang" }, path, 7],
    [{ mode: "ok" }, file(tampered), 3],
    [{ mode: "ok" }, file(Buffer.from("not an age file\n")), 3],
  ];
  for (const [state, input, code] of rows) {
    await relay.control(state);
    const r = await run("tlock.mjs", ["decrypt", "--relay", relay.url, "-i", input, "--timeout", "3"]);
    assert.equal(r.status, code, `${JSON.stringify(state)}: ${r.stderr}`);
    if (code === 0) assert.equal(r.stdout.toString(), "a letter");
    else assert.equal(r.stdout.length, 0, JSON.stringify(state));
  }
  // A relay that is not there at all.
  await relay.stop();
  const gone = await run("tlock.mjs", ["decrypt", "--relay", relay.url, "-i", path]);
  assert.equal(gone.status, 7, gone.stderr);
});

test("the relay ends by itself: after its lifetime, and when its parent's pipe closes", async () => {
  const short = spawn(process.execPath, [peer("relay.mjs"), "--lifetime", "1"], { stdio: ["pipe", "ignore", "ignore"] });
  assert.equal(await exited(short, 15), 0);
  const piped = await startRelay();
  piped.child.stdin.end();
  assert.equal(await exited(piped.child, 15), 0);
});

test("the relay refuses bad arguments", async () => {
  for (const args of [["--latest", "x"], ["--latest", "3", "--clock"], ["--mode", "nonsense"], ["--lifetime", "100000"],
                      ["--port", "70000"], ["--future-status", "500"], ["--shape", "other"], ["--unknown"]]) {
    const r = await run("relay.mjs", args, { timeout: 10 });
    assert.equal(r.status, 2, args.join(" "));
    assert.equal(r.stdout.length, 0);
  }
});

test("age.mjs round-trips passphrase files through age-encryption, and refuses what it must", async () => {
  const pass = "pässwörd 密码";
  const letters = [["empty", Buffer.alloc(0)], ...LETTERS];
  const passFile = file(pass);
  await Promise.all(letters.flatMap(([name, letter]) => [false, true].map(async (armor) => {
    const sealed = await run("age.mjs", ["encrypt", "--passphrase", pass, "--work-factor", "10", ...(armor ? ["--armor"] : [])], { input: letter });
    assert.equal(sealed.status, 0, sealed.stderr);
    const opened = await run("age.mjs", ["decrypt", "--passphrase-file", passFile], { input: sealed.stdout });
    assert.equal(opened.status, 0, `${name}, armor ${armor}: ${opened.stderr}`);
    assert.ok(opened.stdout.equals(letter), `${name}, armor ${armor}`);
  })));
  const sealed = await run("age.mjs", ["encrypt", "--passphrase", pass], { input: Buffer.from("x") });
  assert.match(sealed.stdout.toString("latin1"), /^age-encryption\.org\/v1\n-> scrypt [A-Za-z0-9+/]{22} 18\n/);
  const tampered = Buffer.from(sealed.stdout);
  tampered[tampered.length - 1] ^= 1;
  const rows = [
    // passphrase arguments, input, exit code
    [["--passphrase", pass + " "], sealed.stdout, 8],
    [["--passphrase-file", file(pass + "\n")], sealed.stdout, 8],
    [["--passphrase", pass], tampered, 3],
    [["--passphrase", pass], Buffer.from("age-encryption.org/v1\n"), 3],
    [["--passphrase-file", join(work, "missing")], sealed.stdout, 4],
    [[], sealed.stdout, 2],
  ];
  for (const [args, input, code] of rows) {
    const r = await run("age.mjs", ["decrypt", ...args], { input });
    assert.equal(r.status, code, `${args.join(" ")}: ${r.stderr}`);
    assert.equal(r.stdout.length, 0);
  }
});

test("age.mjs decrypts with an identity file as age-keygen writes it, and with no other", async () => {
  const keygen = async () => {
    const path = join(work, `key${files++}.txt`);
    const made = await runProgram("age-keygen", ["-o", path]);
    assert.equal(made.status, 0, made.stderr);
    return { path, recipient: (await runProgram("age-keygen", ["-y", path])).stdout.toString().trim() };
  };
  const [mine, other] = [await keygen(), await keygen()];
  const letter = LETTERS[0][1];
  // Debian's age seals to the recipient; the identity file keeps its comments.
  const sealed = await runProgram("age", ["-r", mine.recipient], { input: letter });
  assert.equal(sealed.status, 0, sealed.stderr);
  const opened = await run("age.mjs", ["decrypt", "--identity", mine.path], { input: sealed.stdout });
  assert.equal(opened.status, 0, opened.stderr);
  assert.ok(opened.stdout.equals(letter));
  const rows = [
    [["--identity", other.path], 8],
    [["--identity", file("# comments only\n")], 2],
    [["--identity", mine.path, "--passphrase", "x"], 2],
    [["--identity", join(work, "missing")], 4],
  ];
  for (const [args, code] of rows) {
    const r = await run("age.mjs", ["decrypt", ...args], { input: sealed.stdout });
    assert.equal(r.status, code, `${args.join(" ")}: ${r.stderr}`);
    assert.equal(r.stdout.length, 0);
  }
});

test("cctv.mjs writes every vector under its name, bytes unchanged", async () => {
  const out = join(work, "cctv");
  const r = await run("cctv.mjs", [out]);
  assert.equal(r.status, 0, r.stderr);
  const names = Object.keys(vectors).filter((n) => n !== "default").sort();
  assert.deepEqual(readdirSync(out).sort(), names);
  for (const name of names) assert.ok(readFileSync(join(out, name)).equals(Buffer.from(vectors[name])), name);
  assert.ok(readFileSync(join(out, "scrypt")).toString("latin1").startsWith("expect: success\n"));
});
