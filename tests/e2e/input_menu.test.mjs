// The real program under Xvfb: the menu, opened with a right click on the pet,
// takes clicks, so its "Quit Mewrix" button ends the program. (The pet page's
// in-page copy of the menu, shown only when the menu window cannot be built, is
// checked in the browser tests.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { PROBE, xdotool } from './input_support.mjs';
import { freePort, startMewrix, waitFor, windowInfo, findPetWindow, startSession } from './desktop_support.mjs';

let desk;
let env;
let app;
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-menu-e2e-'));

before(async () => {
  // The transparent window path, as on a desktop with a compositor.
  desk = await startSession(tmp, {
    env: { GDK_BACKEND: 'x11', MEWRIX_WIN7_ULW: '0' },
    settings: { renderMode: '2d', language: 'en-US', mcpPort: await freePort(), obsPort: await freePort() },
  });
  env = desk.env;
});

after(() => {
  if (app && !app.exited) app.child.kill('SIGKILL');
  desk?.stop();
  rmSync(tmp, { recursive: true, force: true });
});

// The centre of the pixels drawn in the menu's danger colour (the Quit row's
// text) inside the window, or null while there are too few.
function quitRow(win) {
  const rgb = execFileSync('import', ['-window', 'root', '-depth', '8', '-crop',
    `${win.width}x${win.height}+${win.x}+${win.y}`, 'rgb:-'], { env, maxBuffer: 64 << 20 });
  let n = 0;
  let sx = 0;
  let sy = 0;
  for (let i = 0; i + 2 < rgb.length; i += 3) {
    const [r, g, b] = [rgb[i], rgb[i + 1], rgb[i + 2]];
    // A light red: red well above green and blue, green and blue alike.
    if (r > 150 && r - g > 60 && Math.abs(g - b) < 25) {
      n++;
      sx += (i / 3) % win.width;
      sy += Math.floor(i / 3 / win.width);
    }
  }
  return n > 40 ? { x: win.x + Math.round(sx / n), y: win.y + Math.round(sy / n) } : null;
}

test('a right click opens the menu and "Quit Mewrix" ends the program with status 0', async () => {
  app = startMewrix(env);
  await waitFor('the end of the page start-up', () =>
    app.commands.some((c) => c.name === 'get_cached_update_info') || app.exited, 30000);
  assert.equal(app.exited, null, app.stderr);
  const id = await waitFor('the pet window', () => findPetWindow(env));
  const win = await waitFor('the pet window shown', () => {
    const i = windowInfo(env, id);
    return i.viewable ? i : null;
  });
  const at = (fx, fy) => [win.x + Math.round(fx * win.width), win.y + Math.round(fy * win.height)];

  const takesClicks = () => execFileSync(PROBE, ['shape', String(id)], { env, encoding: 'utf8' }).trim() !== 'empty';
  xdotool(env, 'mousemove', ...at(0.48, 0.49));  // the body
  await waitFor('the pet taking clicks', takesClicks);
  xdotool(env, 'click', 3);
  await waitFor('the menu asked for', () => app.commands.some((c) => c.name === 'open_context_menu'), 10000);
  const menu = await waitFor('the menu window', () => {
    const ids = (() => {
      try {
        return xdotool(env, 'search', '--onlyvisible', '--name', '^Mewrix Menu$').split('\n').filter(Boolean);
      } catch {
        return [];
      }
    })();
    const info = ids.length ? windowInfo(env, ids[0]) : null;
    return info && info.viewable ? info : null;
  }, 15000);
  // The footer holds the update and quit buttons.
  const footer = { x: menu.x, y: menu.y + menu.height - 44, width: menu.width, height: 44 };
  const row = await waitFor('the Quit button drawn', () => quitRow(footer), 15000, 200);
  assert.equal(app.exited, null, 'still running before the click');
  xdotool(env, 'mousemove', row.x, row.y);
  xdotool(env, 'click', 1);
  const end = await Promise.race([app.done, new Promise((r) => setTimeout(() => r('still running'), 15000))]);
  assert.deepEqual(end, { code: 0, signal: null }, app.stderr);
  assert.ok(app.commands.some((c) => c.name === 'quit_app'), 'the row asked the program to quit');
});
