// The real program under Xvfb: the pet page loads from the executable, draws the
// pet, and a key typed with xdotool reaches the drawn keyboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { xdotool, sleep } from './input_support.mjs';
import { waitFor, startSession } from './desktop_support.mjs';

const BIN = process.env.MEWRIX_BIN ?? 'build/mewrix';
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-petpage-e2e-'));
let desk;
let env;
let app;
const stderr = [];

function waitForLine(re, ms, what) {
  const deadline = Date.now() + ms;
  return (async () => {
    for (;;) {
      const hit = stderr.find((l) => re.test(l));
      if (hit) return hit;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}\n${stderr.slice(-30).join('\n')}`);
      await sleep(50);
    }
  })();
}

// The window's pixels as raw RGB.
function shot(geo) {
  return execFileSync('import', ['-window', 'root', '-depth', '8', '-crop', `${geo.w}x${geo.h}+${geo.x}+${geo.y}`, 'rgb:-'], {
    env, maxBuffer: 64 << 20,
  });
}

function changedPixels(a, b, rows) {
  let n = 0;
  for (let i = rows.from; i < Math.min(a.length, b.length, rows.to); i += 3) {
    if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 60) n++;
  }
  return n;
}

before(async () => {
  desk = await startSession(tmp, { env: { GDK_BACKEND: 'x11', MEWRIX_TRACE_COMMANDS: '1' } });
  env = desk.env;
  // A record with only a few keys: the program takes the rest from its defaults.
  fs.writeFileSync(desk.settingsFile,
    JSON.stringify({ renderMode: '2d', showKeyBubbles: true, language: 'en-US', x: 300, y: 200 }));
  app = spawn(BIN, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  createInterface({ input: app.stderr }).on('line', (l) => stderr.push(l));
});

after(() => {
  app?.kill('SIGKILL');
  desk?.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
});

let geo;

test('the pet page starts from the executable and draws the pet', async () => {
  // The page's start-up runs to its last step.
  await waitForLine(/main command get_settings/, 20000, 'the page asking for its settings');
  await waitForLine(/main command get_cached_update_info/, 20000, 'the end of the page start-up');
  assert.equal(stderr.filter((l) => /page error|failed to load/.test(l)).length, 0, stderr.join('\n'));

  // The pet window: the largest visible window titled Mewrix.
  const geos = xdotool(env, 'search', '--onlyvisible', '--name', '^Mewrix$').split('\n').map((id) => {
    const g = Object.fromEntries(xdotool(env, 'getwindowgeometry', '--shell', id).split('\n').map((l) => l.split('=')));
    return { x: Number(g.X), y: Number(g.Y), w: Number(g.WIDTH), h: Number(g.HEIGHT) };
  });
  geo = geos.sort((a, b) => b.w * b.h - a.w * a.h)[0];
  assert.ok(geo.w > 100 && geo.h > 100, JSON.stringify(geo));

  // Something is drawn: a good share of the window differs from the empty root.
  const litPixels = () => {
    const img = shot(geo);
    let lit = 0;
    for (let i = 0; i < img.length; i += 3) if (img[i] + img[i + 1] + img[i + 2] > 60) lit++;
    return lit;
  };
  let lit = 0;
  await waitFor('the pet drawn', () => (lit = litPixels()) > (geo.w * geo.h) / 20, 10000, 200)
    .catch(() => assert.fail(`only ${lit} pixels drawn`));
});


test('a key typed anywhere presses keys on the drawn keyboard', async () => {
  assert.ok(geo, 'the pet window was found');
  // The keyboard and the key bubbles take the lower part of the window.
  const rows = { from: Math.floor(geo.h * 0.55) * geo.w * 3, to: geo.w * geo.h * 3 };
  // The least change that shows pressed keys.
  const least = 300;
  // The 2D pet draws until the 3D renderer the settings ask for has loaded and
  // takes over: wait for the pet at rest, two shots apart only by its idle motion.
  let idle2;
  let idleChange;
  await waitFor('the pet at rest', async () => {
    const idle1 = shot(geo);
    await sleep(150);
    idle2 = shot(geo);
    idleChange = changedPixels(idle1, idle2, rows);
    return idleChange < least;
  }, 15000, 100).catch(() => assert.fail(`still ${idleChange} pixels changing between two shots`));
  const keys = ['a', 's', 'd', 'f', 'j', 'k', 'l'];
  xdotool(env, 'keydown', ...keys);
  // The held keys stay pressed on the drawn keyboard: wait until the frame shows them.
  const wanted = Math.max(3 * idleChange, least);
  let keyChange = 0;
  try {
    await waitFor('the pressed keys drawn', () => (keyChange = changedPixels(idle2, shot(geo), rows)) > wanted, 10000, 100);
  } finally {
    xdotool(env, 'keyup', ...keys);
  }
  assert.ok(keyChange > wanted, `key change ${keyChange}, idle change ${idleChange}`);
});
