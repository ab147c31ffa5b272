// The real program: after the scale is lowered, the 2D pet window shows what a
// fresh start at that scale shows, and no copy of the pet at its old size.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  settingsText, freePort, startMewrix, waitFor, windowInfo, findPetWindow, settingsPath, startSession,
} from './desktop_support.mjs';
import { countPainted, grownMask, strayPixels } from '../web/pixelmask.fixture.mjs';

let desk;
let env;
let app;
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-scale-e2e-'));
const settingsFile = settingsPath(path.join(tmp, 'config'));

before(async () => {
  // Bare Xvfb has no compositor: MEWRIX_WIN7_ULW=0 keeps the transparent window.
  desk = await startSession(tmp, { env: { MEWRIX_WIN7_ULW: '0' } });
  env = desk.env;
});

after(() => {
  if (app && !app.exited) app.child.kill('SIGKILL');
  desk?.stop();
  rmSync(tmp, { recursive: true, force: true });
});

function setScale(scale) {
  const s = JSON.parse(readFileSync(settingsFile, 'utf8'));
  writeFileSync(`${settingsFile}.new`, settingsText({ ...s, scale }));
  renameSync(`${settingsFile}.new`, settingsFile);
}

// The window's pixels as a mask of painted ones (on bare X the see-through parts are black).
function paintedMask(geo) {
  const rgb = execFileSync('import', ['-window', 'root', '-depth', '8', '-crop', `${geo.width}x${geo.height}+${geo.x}+${geo.y}`, 'rgb:-'], {
    env, maxBuffer: 64 << 20,
  });
  const mask = new Uint8Array(geo.width * geo.height);
  for (let i = 0; i < mask.length; i++) mask[i] = rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2] > 40 ? 1 : 0;
  return mask;
}

async function petWindowAt(size) {
  let last;
  try {
    return await waitFor(`the pet window at ${size.width}x${size.height}`, () => {
      const id = findPetWindow(env);
      last = id && windowInfo(env, id);
      return last && last.viewable && last.width === size.width && last.height === size.height ? last : null;
    }, 20000);
  } catch (e) {
    throw new Error(`${e.message}; window ${JSON.stringify(last)}, program ${JSON.stringify(app.exited)}\n${app.stderr.slice(-2000)}`);
  }
}

// What a fresh start at `scale` shows: the painted pixels of several frames together.
async function freshStart(scale, size) {
  if (app) {
    app.child.kill('SIGTERM');
    await app.done;
  }
  writeFileSync(settingsFile, settingsText({
    renderMode: '2d', catBreed: 'ragdoll', scale, language: 'en-US', mcpPort: await freePort(), obsPort: await freePort(),
  }));
  app = startMewrix(env);
  const geo = await petWindowAt(size);
  const reference = new Uint8Array(size.width * size.height);
  let shots = 0;
  await waitFor('the pet drawn a few times', () => {
    const m = paintedMask(geo);
    if (countPainted(m) < (size.width * size.height) / 10) return false;
    for (let i = 0; i < m.length; i++) reference[i] |= m[i];
    return ++shots >= 8;
  }, 20000, 150);
  return { geo, allowed: grownMask(reference, size.width, size.height, 2) };
}

const CASES = [
  // to, its window size, the scales it is lowered from
  [0.2, { width: 100, height: 100 }, [0.5, 0.3]],
  [0.25, { width: 105, height: 110 }, [1]],
];

test('lowering the scale shows what a fresh start at that scale shows', async (t) => {
  for (const [to, size, froms] of CASES) {
    const fresh = await freshStart(to, size);
    for (const from of froms) {
      setScale(from);
      const big = await petWindowAt({ width: Math.round(420 * from), height: Math.round(440 * from) });
      await waitFor(`the pet drawn at ${from}`, () => countPainted(paintedMask(big)) > (big.width * big.height) / 10, 15000, 100);
      setScale(to);
      const geo = await petWindowAt(size);
      let stray;
      try {
        await waitFor(`the pet as at a fresh start after ${from} -> ${to}`, () => (stray = strayPixels(paintedMask(geo), fresh.allowed)) < 40, 10000, 200);
      } catch {
        assert.fail(`${from} -> ${to}: ${stray} painted pixels where a fresh start paints none`);
      }
      t.diagnostic(`${from} -> ${to}: ${stray} stray pixels`);
    }
  }
});
