// Child processes of the tests: a program run to its end, and relay.mjs.
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const relayScript = join(dirname(fileURLToPath(import.meta.url)), "relay.mjs");

// Runs a program; resolves {status, signal, stdout (Buffer), stderr}.
// Killed after `timeout` seconds at the latest.
export function run(program, args, { input, timeout = 60, env } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ["pipe", "pipe", "pipe"], timeout: timeout * 1000, env: env || process.env });
    const out = [];
    const err = [];
    child.stdout.on("data", (d) => out.push(d));
    child.stderr.on("data", (d) => err.push(d));
    child.on("error", reject);
    child.on("close", (status, signal) => resolve({ status, signal, stdout: Buffer.concat(out), stderr: Buffer.concat(err).toString() }));
    // A program that ends without reading its input is no error of ours.
    child.stdin.on("error", () => {});
    child.stdin.end(input ?? Buffer.alloc(0));
  });
}

// Starts relay.mjs: its input a pipe from the caller, so it ends when the
// caller does, or after its lifetime. Resolves once it has printed its port.
export function startRelay(args = [], lifetime = 120) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [relayScript, "--lifetime", String(lifetime), ...args],
      { stdio: ["pipe", "pipe", "pipe"] });
    let first = "";
    let stderr = "";
    child.stderr.on("data", (d) => { stderr += d; });
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error(`relay ended (${code}) before its port: ${stderr}`)));
    const onData = (d) => {
      first += d;
      if (!first.includes("\n")) return;
      child.stdout.off("data", onData);
      const port = Number(first.split("\n")[0]);
      const url = `http://127.0.0.1:${port}`;
      resolve({
        child,
        url,
        port,
        stderr: () => stderr,
        // Changes what the relay does (POST /_control?…).
        control: async (query) => {
          const res = await fetch(`${url}/_control?${new URLSearchParams(query)}`, { method: "POST" });
          return { status: res.status, body: await res.json() };
        },
        // Its state, with the drand requests it has answered so far.
        state: async () => (await fetch(`${url}/_control`)).json(),
        stop: () => new Promise((done) => {
          if (child.exitCode !== null) return done(child.exitCode);
          child.on("exit", (code) => done(code));
          child.stdin.end();
        }),
      });
    };
    child.stdout.on("data", onData);
  });
}
