// OBS fan-out: the cost of one broadcast to 32 open event streams, measured on
// the caller's thread inside the harness (the program's own code), with and
// without an extra client that has stopped reading; and whether the reading
// clients still get every frame while that client is stalled.
//
// Run by hand after scripts/build:  node bench/obs_fanout.mjs [broadcasts]
import { spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
process.env.MEWRIX_HARNESS ??= path.join(root, 'build/mewrix_harness');
const { freePort, startHarness, tempConfig } = await import('../tests/protocol/support.mjs');
const N = Number(process.argv[2] ?? 2000);

// An event-stream client; counts "event: input" frames unless paused.
function client(port, { paused = false } = {}) {
  return new Promise((resolve) => {
    const c = { inputs: 0, sock: null };
    let tail = '';
    c.sock = net.connect(port, '127.0.0.1', () => {
      c.sock.write(`GET /obs/events HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
      resolve(c);
    });
    c.sock.setEncoding('utf8');
    c.sock.on('data', (d) => {
      const text = tail + d;
      const marker = 'event: input\n';
      c.inputs += text.split(marker).length - 1;
      const last = text.lastIndexOf(marker);
      tail = text.slice(Math.max(last < 0 ? 0 : last + marker.length, text.length - marker.length + 1));
      if (paused) c.sock.pause();
    });
    c.sock.on('error', () => {});
    c.sock.on('close', () => { c.closed = true; });
    c.bytes = 0;
    c.sock.on('data', (d) => { c.bytes += d.length; });
  });
}

const h = await startHarness(tempConfig());
const port = await freePort();
await h.send(`obs-sync 1 ${port}`);
const readers = await Promise.all(Array.from({ length: 32 }, () => client(port)));
await new Promise((r) => setTimeout(r, 300));

const bench = async (label) => {
  await h.send(`bench-broadcast ${N}`);
  const [, mean, p50, p99] = h.lines.filter((l) => l.startsWith('bench ')).at(-1).split(' ').map(Number);
  console.log(`${label}: mean ${(mean / 1000).toFixed(2)} µs, p50 ${(p50 / 1000).toFixed(2)} µs, p99 ${(p99 / 1000).toFixed(2)} µs per broadcast`);
};
const start = readers.map((c) => c.inputs);
await bench('32 reading clients');
await new Promise((r) => setTimeout(r, 1000));
console.log('first run per reader:', readers.map((c, i) => c.inputs - start[i]).join(' '));

// A client that stops reading: fill its socket buffers and its queue first.
// A separate process with a 4 KiB receive buffer that never reads.
const stalled = spawn('python3', ['-c', `
import socket, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.connect(('127.0.0.1', ${port}))
s.sendall(b'GET /obs/events HTTP/1.1\\r\\nHost: 127.0.0.1:${port}\\r\\n\\r\\n')
time.sleep(600)`], { stdio: 'ignore' });
await new Promise((r) => setTimeout(r, 300));
await h.send('fill 16 65536');
await new Promise((r) => setTimeout(r, 4000));
await h.send('clients');
console.log(`open streams after filling the stalled client: ${h.lines.filter((l) => l.startsWith('clients ')).at(-1).split(' ')[1]}`);
const before = readers.map((c) => c.inputs);
await bench('32 reading clients + 1 stalled client');
await new Promise((r) => setTimeout(r, 1000));
const got = readers.map((c, i) => c.inputs - before[i]);
console.log('closed readers:', readers.filter((c) => c.closed).length, 'bytes', readers.map((c) => c.bytes).join(' '));
console.log(`frames received by each reading client during the stalled run: min ${Math.min(...got)}, max ${Math.max(...got)} of ${N}`, got.join(' '));
for (const c of readers) c.sock.destroy();
stalled.kill();
await h.stop();
