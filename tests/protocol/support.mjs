// Shared helpers of the protocol tests: temporary settings folders, free ports,
// the server harness and raw HTTP exchanges.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

export const BIN = process.env.MEWRIX_BIN;
export const HARNESS = process.env.MEWRIX_HARNESS;

// A fresh XDG_CONFIG_HOME; `settings` (an object) is written as settings.json.
export function tempConfig(settings) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-proto-'));
  if (settings) writeSettings(dir, settings);
  return dir;
}

export function writeSettings(dir, settings) {
  const folder = path.join(dir, 'mewrix-cat-pet');
  fs.mkdirSync(folder, { recursive: true });
  const base = { scale: 1, alwaysOnTop: true, clickThroughLocked: false, showKeyBubbles: true, soundEnabled: true, autostart: false };
  fs.writeFileSync(path.join(folder, 'settings.json'), JSON.stringify({ ...base, ...settings }, null, 2));
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Starts the harness; resolves with { port, send(cmd), lines, events, waitFor(pred), stop() }.
export async function startHarness(configDir) {
  const proc = spawn(HARNESS, [], { env: { ...process.env, XDG_CONFIG_HOME: configDir }, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  const waiters = [];
  readline.createInterface({ input: proc.stdout }).on('line', (line) => {
    lines.push(line);
    for (const w of [...waiters]) if (w.pred(line)) { waiters.splice(waiters.indexOf(w), 1); w.resolve(line); }
  });
  const waitFor = (pred, ms = 5000) => {
    const found = lines.find(pred);
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const w = { pred, resolve };
      waiters.push(w);
      setTimeout(() => reject(new Error('harness: timed out waiting')), ms).unref();
    });
  };
  const ready = await waitFor((l) => l.startsWith('ready '));
  const port = Number(ready.split(' ')[1]);
  const send = async (cmd) => {
    const before = lines.filter((l) => l === 'ok').length;
    proc.stdin.write(cmd + '\n');
    for (let i = 0; i < 500 && lines.filter((l) => l === 'ok').length <= before; i++) await new Promise((r) => setTimeout(r, 10));
    return lines;
  };
  const events = (name) => lines.filter((l) => l.startsWith(`event ${name} `)).map((l) => l.slice(`event ${name} `.length));
  const stop = () => new Promise((resolve) => { proc.on('exit', resolve); proc.stdin.end(); });
  return { port, proc, lines, send, waitFor, events, stop };
}

// Sends `data` (string or Buffer) on a fresh connection and resolves with
// everything the server sent until it closed the connection.
export function exchange(port, data, { timeout = 8000, endInput = false } = {}) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    const sock = net.connect(port, '127.0.0.1', () => {
      sock.write(data);
      if (endInput) sock.end();
    });
    sock.on('data', (d) => chunks.push(d));
    sock.on('error', () => {});
    sock.on('close', () => resolve(Buffer.concat(chunks).toString('utf8')));
    setTimeout(() => { sock.destroy(); reject(new Error('exchange timed out')); }, timeout).unref();
  });
}

// A request with the right Host header (and any extra header lines).
export function request(port, method, target, { body = '', headers = [], host = `127.0.0.1:${port}` } = {}) {
  const lines = [`${method} ${target} HTTP/1.1`, `Host: ${host}`, ...headers];
  if (body !== null) lines.push(`Content-Length: ${Buffer.byteLength(body)}`);
  return lines.join('\r\n') + '\r\n\r\n' + (body ?? '');
}

// Splits a raw answer into status line, header lines and body.
export function parseAnswer(text) {
  const end = text.indexOf('\r\n\r\n');
  const head = text.slice(0, end).split('\r\n');
  return { status: head[0], headers: head.slice(1), body: text.slice(end + 4) };
}

// A deeply nested JSON array text: [[[...]]].
export function deepArray(depth) {
  return '['.repeat(depth) + ']'.repeat(depth);
}
