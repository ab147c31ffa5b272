// The real program's loopback servers serve only programs of its own user:
// another account on the same machine (here `nobody`, through runuser) can
// neither read the event stream nor call a tool, while the program's own user
// is served as always. Needs root, to act as the second account.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { freePort, startMewrix, waitFor, settingsPath, startSession } from './desktop_support.mjs';

const asRoot = process.getuid?.() === 0;
const skip = asRoot ? false : 'needs root to act as a second account';

let desk;
let app;
let mcpPort;
let obsPort;
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-peer-e2e-'));
const settingsFile = settingsPath(path.join(tmp, 'config'));

// curl as `user` (null: this test's own user); resolves with the HTTP status
// ("000" when the server closed without an answer) and the body.
function curl(user, url, extra = []) {
  const args = ['-sS', '--max-time', '5', '-o', '-', '-w', '\n%{http_code}', ...extra, url];
  const [cmd, argv] = user ? ['runuser', ['-u', user, '--', 'curl', ...args]] : ['curl', args];
  return new Promise((resolve) => {
    execFile(cmd, argv, { encoding: 'utf8' }, (err, stdout) => {
      const cut = stdout.lastIndexOf('\n');
      resolve({ status: stdout.slice(cut + 1), body: stdout.slice(0, cut) });
    });
  });
}

before(async () => {
  if (skip) return;
  mcpPort = await freePort();
  obsPort = await freePort();
  desk = await startSession(tmp, { settings: { mcpPort, obsPort, obsEnabled: true } });
  app = startMewrix(desk.env);
  await waitFor('both servers', async () => {
    const [mcp, obs] = await Promise.all([curl(null, `http://127.0.0.1:${mcpPort}/health`),
      curl(null, `http://127.0.0.1:${obsPort}/obs/state`)]);
    return mcp.status === '200' && obs.status === '200';
  }, 30000, 200);
});

after(() => {
  if (app && !app.exited) app.child.kill('SIGKILL');
  desk?.stop();
  rmSync(tmp, { recursive: true, force: true });
});

test('another user is closed out of both servers; the program\'s own user is served', { skip }, async () => {
  const rpc = ['-H', 'Content-Type: application/json', '--data',
    '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"update_settings","arguments":{"scale":0.5}}}'];
  const stranger = await Promise.all([
    curl('nobody', `http://127.0.0.1:${mcpPort}/health`),
    curl('nobody', `http://127.0.0.1:${mcpPort}/mcp`, rpc),
    curl('nobody', `http://127.0.0.1:${obsPort}/obs/state`),
    curl('nobody', `http://127.0.0.1:${obsPort}/obs/events`, ['-N', '--max-time', '2']),
  ]);
  assert.deepEqual(stranger, Array(4).fill({ status: '000', body: '' }));
  // The tool did not run.
  assert.equal(JSON.parse(readFileSync(settingsFile, 'utf8')).scale, 1);

  const lines = (server) => app.stderr.split('\n')
    .filter((l) => l === `[Mewrix ${server}] Closed a connection from another user's program (uid 65534)`);
  // The first refusal of each server is said; the second, soon after, is only
  // counted (another user must not be able to flood the error stream).
  await waitFor('one line for the closed connections', () => lines('MCP').length === 1 && lines('OBS').length === 1, 5000);
  assert.doesNotMatch(app.stderr, /Cannot tell which user/);

  const own = await Promise.all([
    curl(null, `http://127.0.0.1:${mcpPort}/health`),
    curl(null, `http://127.0.0.1:${obsPort}/obs/state`),
  ]);
  assert.deepEqual(own.map((r) => r.status), ['200', '200']);
  assert.equal(JSON.parse(own[0].body).name, 'mewrix');
  assert.deepEqual([lines('MCP').length, lines('OBS').length], [1, 1]);
});
