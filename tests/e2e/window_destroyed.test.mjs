// A window of the program destroyed by another program (a window manager that
// crashed, xkill, `xdotool windowclose`) does not end the program: the live
// window's end switches live capture off as closing it would, and it can be
// opened again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { xdotool } from './input_support.mjs';
import { freePort, startMewrix, waitFor, settingsPath, startSession, removeFolder } from './desktop_support.mjs';

let desk;
let app;
let env;
let mcpPort;
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-destroyed-e2e-'));
const settingsFile = settingsPath(path.join(tmp, 'config'));
const stored = () => JSON.parse(readFileSync(settingsFile, 'utf8'));

// The id of the visible window named exactly `name`, or null.
function windowNamed(name) {
  try {
    return xdotool(env, 'search', '--onlyvisible', '--name', `^${name}$`).split('\n')[0] || null;
  } catch {
    return null;
  }
}

async function mcpSettings(args) {
  const r = await fetch(`http://127.0.0.1:${mcpPort}/mcp`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/call', params: { name: 'update_settings', arguments: args } }),
  });
  return r.status;
}

before(async () => {
  mcpPort = await freePort();
  desk = await startSession(tmp, { settings: { mcpPort, obsPort: await freePort(), liveCaptureEnabled: true, renderMode: '2d' } });
  env = desk.env;
  app = startMewrix(env);
});

after(async () => {
  if (app && !app.exited) {
    app.child.kill('SIGKILL');
    await app.done;
  }
  desk?.stop();
  await removeFolder(tmp);
});

test('the live window destroyed from outside: the program goes on, live capture is off, and it opens again', async () => {
  const live = await waitFor('the live window', () => windowNamed('Mewrix Live'), 30000, 100);
  xdotool(env, 'windowclose', live);
  await waitFor('live capture switched off', () => stored().liveCaptureEnabled === false || app.exited, 15000, 100);
  assert.equal(app.exited, null, app.stderr);
  assert.equal(stored().liveCaptureEnabled, false);
  assert.doesNotMatch(app.stderr, /received an X Window System error/);

  // The program still answers, and the window can be opened again.
  assert.equal(await mcpSettings({ liveCaptureEnabled: true }), 200);
  const again = await waitFor('the live window again', () => windowNamed('Mewrix Live'), 30000, 100);
  assert.notEqual(again, live);
  assert.equal(app.exited, null);
});
