// The pet on a desktop of a given kind (see DESKTOPS): a window manager places
// windows when they are mapped, and the pet must hold its own place through
// that. Each desktop's test file registers these cases for its kind.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { xdotool, sleep } from './input_support.mjs';
import {
  BIN, settingsPath, freePort, startMewrix, waitFor, windowInfo, findShownPet, startDesktop, startTrayWatcher, removeFolder,
} from './desktop_support.mjs';

// A point on the pet's body, relative to the window (the 65-key pet at 100 %).
const BODY = { x: 202, y: 216 };
const STORED = { x: 700, y: 300 };
const ROOT = process.env.MEWRIX_ROOT ?? '.';
const PAUSE = JSON.parse(readFileSync(path.join(ROOT, 'locales', 'en-US.json'), 'utf8')).tray.pause_guard;

export function desktopCases(kind) {
  let desk;
  let env;
  let app;
  let watcher;
  const tmp = mkdtempSync(path.join(os.tmpdir(), `mewrix-desktop-${kind.replace(/\W/g, '-')}-`));
  const settingsFile = settingsPath(path.join(tmp, 'config'));
  const stored = () => JSON.parse(readFileSync(settingsFile, 'utf8'));
  const copies = [];

  before(async () => {
    desk = await startDesktop(kind, tmp, {
      settings: { ...STORED, renderMode: '2d', language: 'en-US', mcpPort: await freePort(), obsPort: await freePort() },
    });
    env = desk.env;
    watcher = startTrayWatcher(env, ROOT);
    await watcher.ready();
  });

  after(async () => {
    for (const c of copies) {
      if (!c.exited) c.child.kill('SIGKILL');
      await c.done;
    }
    watcher?.stop();
    desk?.stop();
    await removeFolder(tmp);
  });

  const pet = () => findShownPet(env, desk.layered);
  // The pet's window shown at (x, y), as the X server has it.
  const shownAt = (x, y) => () => {
    const id = pet();
    const i = id && windowInfo(env, id);
    return i && i.viewable && i.x === x && i.y === y ? i : null;
  };
  const hidden = () => {
    const id = pet();
    return !id || !windowInfo(env, id).viewable;
  };

  async function start() {
    if (app && !app.exited) {
      app.child.kill('SIGTERM');
      await app.done;
    }
    // With its event and frame traces: what the page is told, and that it draws.
    app = startMewrix({ ...env, MEWRIX_TRACE_EVENTS: '1', MEWRIX_TRACE_FRAMES: '1' });
    copies.push(app);
    await waitFor('the tray item', () => watcher.registered() && pet() || app.exited, 30000);
    assert.equal(app.exited, null, app.stderr);
  }

  test(`${kind}: the first start shows the pet at its stored place`, async () => {
    await start();
    await waitFor(`the pet at ${STORED.x},${STORED.y}`, shownAt(STORED.x, STORED.y), 20000);
  });

  test(`${kind}: hidden and shown by the icon, paused and resumed, shown by a second start: the pet keeps its place`, async () => {
    const place = shownAt(STORED.x, STORED.y);
    await waitFor('the pet in place', place);
    await watcher.ask({ cmd: 'activate' });
    await waitFor('the pet hidden by the icon', hidden, 10000);
    await watcher.ask({ cmd: 'activate' });
    await waitFor('the pet back in place after the icon', place, 10000);

    await watcher.click(PAUSE);
    await waitFor('the pet hidden by the pause', hidden, 10000);
    await watcher.click(PAUSE);
    await waitFor('the pet back in place after the pause', place, 10000);

    await watcher.ask({ cmd: 'activate' });
    await waitFor('the pet hidden by the icon', hidden, 10000);
    const second = startMewrix(env);
    copies.push(second);
    const end = await second.done;
    assert.deepEqual(end, { code: 0, signal: null }, second.stderr);
    await waitFor('the pet back in place after a second start', place, 10000);
    assert.deepEqual([stored().x, stored().y], [STORED.x, STORED.y]);
  });

  test(`${kind}: dragged, the pet stays where it is let go and is there after a restart`, async () => {
    const from = await waitFor('the pet in place', shownAt(STORED.x, STORED.y));
    const press = { x: from.x + BODY.x, y: from.y + BODY.y };
    const delta = { x: -250, y: -120 };
    // The window takes presses once the cursor watcher has seen the pointer over
    // the pet; a press that went through moves nothing and is tried again.
    let moved = null;
    for (let attempt = 0; attempt < 10 && !moved; attempt++) {
      xdotool(env, 'mousemove', press.x, press.y);
      await sleep(150);
      xdotool(env, 'mousedown', 1);
      await sleep(300);  // held: a drag, not a tap
      for (let i = 1; i <= 10; i++) {
        xdotool(env, 'mousemove', press.x + Math.round((delta.x * i) / 10), press.y + Math.round((delta.y * i) / 10));
        await sleep(20);
      }
      try {
        moved = await waitFor('the pet following the pointer', shownAt(from.x + delta.x, from.y + delta.y), 3000);
      } catch {
        moved = null;
      }
      xdotool(env, 'mouseup', 1);
      if (!moved) await waitFor('the pet back', shownAt(from.x, from.y), 5000).catch(() => {});
    }
    assert.ok(moved, 'the pet never followed the pointer');
    await waitFor('the new place stored', () => stored().x === moved.x && stored().y === moved.y, 10000);
    await start();
    await waitFor('the pet at its new place after a restart', shownAt(moved.x, moved.y), 20000);
  });

  // Without a compositor the pet is a shaped window: each frame's pixels and its
  // shape must change together, or the edges the new shape adds show black (the
  // window's own background) or the old frame. The desktop is a plain blue and
  // the fur is near black but never pure black, so a pure black pixel anywhere
  // in the window's rectangle is a seam.
  test(`${kind}: typing leaves no black seam around the shaped pet`, { skip: kind !== 'openbox' && 'a see-through window here' },
    async (t) => {
      run('xsetroot', '-solid', '#3070c0');
      const id = pet();
      const r = windowInfo(env, id);
      const crop = `${r.width}x${r.height}+${r.x}+${r.y}`;
      const black = () => {
        const rgb = execFileSync('import', ['-window', 'root', '-depth', '8', '-crop', crop, 'rgb:-'], { env, maxBuffer: 64 << 20 });
        let n = 0;
        for (let i = 0; i < rgb.length; i += 3) if (rgb[i] === 0 && rgb[i + 1] === 0 && rgb[i + 2] === 0) n++;
        return n;
      };
      const typing = spawn('xdotool', ['type', '--delay', '90', 'black edges check here black edges check here'], { env, stdio: 'ignore' });
      const ended = new Promise((resolve) => typing.on('exit', resolve));
      let done = false;
      ended.then(() => { done = true; });
      const counts = [];
      while (!done || counts.length < 6) {
        counts.push(black());
        await sleep(0);
        if (counts.length > 60) break;
      }
      await ended;
      t.diagnostic(`pure black pixels per screenshot: ${counts.join(' ')}`);
      assert.ok(counts.every((n) => n <= 20), `black seams: ${counts.join(' ')}`);
    });

  // With a compositor the web view paints each frame of the pet over the last:
  // without the area cleared first, every pose the pet passes through would
  // stay on the screen as a trail. The fur is near black and the desktop is
  // not, so the count of dark pixels in the window comes back to the one
  // before the typing once the pet is at rest again.
  test(`${kind}: typing leaves no trail on the see-through pet`,
    { skip: kind !== 'openbox+picom' && 'no compositor here' }, async (t) => {
      const r = windowInfo(env, pet());
      const crop = `${r.width}x${r.height}+${r.x}+${r.y}`;
      const dark = () => {
        const rgb = execFileSync('import', ['-window', 'root', '-depth', '8', '-crop', crop, 'rgb:-'], { env, maxBuffer: 64 << 20 });
        let n = 0;
        for (let i = 0; i < rgb.length; i += 3) if (rgb[i] < 48 && rgb[i + 1] < 48 && rgb[i + 2] < 48) n++;
        return n;
      };
      // Started again by the test before, the pet may not have drawn yet.
      await waitFor('the pet drawn', () => dark() > 1000, 20000);
      const atRest = [dark(), dark(), dark()].sort((a, b) => a - b)[1];
      execFileSync('xdotool', ['type', '--delay', '60', 'no trails behind the paws no trails behind the paws'], { env });
      const after = [];
      await waitFor('the pet back at rest without trails', () => {
        after.push(dark());
        return Math.abs(after[after.length - 1] - atRest) < atRest * 0.1;
      }, 20000).catch((e) => {
        t.diagnostic(`dark pixels at rest ${atRest}, after the typing: ${after.join(' ')}`);
        throw e;
      });
    });

  // A compositor reads the pet's window whenever something was drawn into it.
  // A frame that reaches the window in steps (the area cleared, then the page
  // painted over it) shows the pet, for that read, with parts of it or all of
  // it missing: a flash a person sees while typing. The helper reads the window
  // as soon as the X server reports each drawing into it, as a compositor
  // does, and counts its opaque pixels.
  test(`${kind}: while the pet types, the compositor never reads a frame with the pet missing`,
    { skip: kind !== 'openbox+picom' && 'no compositor here' }, async (t) => {
      const watch = spawn(path.join(path.dirname(BIN), 'mewrix-frame-watch'), [pet()], { env, stdio: ['pipe', 'pipe', 'inherit'] });
      const reads = [];
      let ready = false;
      let rest = '';
      watch.stdout.on('data', (d) => {
        const lines = (rest + d).split('\n');
        rest = lines.pop();
        for (const l of lines) if (l.startsWith('ready')) ready = true; else if (l) reads.push(Number(l));
      });
      try {
        await waitFor('the frame watcher', () => ready || watch.exitCode !== null);
        assert.ok(ready, 'the frame watcher did not start');
        // At rest the pet breathes: every frame is drawn, and read.
        await waitFor('frames read at rest', () => reads.length >= 8, 20000);
        const atRest = [...reads].sort((a, b) => a - b)[reads.length >> 1];
        const from = reads.length;
        // Long enough to catch a frame drawn in steps on an idle machine too.
        const text = 'the cat types along with every key and the compositor reads each frame '.repeat(3);
        const typing = spawn('xdotool', ['type', '--delay', '30', text], { env, stdio: 'ignore' });
        await new Promise((resolve) => typing.on('exit', resolve));
        await waitFor('frames read after the typing', () => reads.length >= from + 20);
        const typed = reads.slice(from);
        const low = typed.filter((n) => n < atRest / 2);
        t.diagnostic(`opaque pixels at rest ${atRest}; ${typed.length} reads while typing, lowest ${Math.min(...typed)}`);
        assert.deepEqual(low, [], `reads with the pet missing (opaque pixels; ${atRest} at rest)`);
      } finally {
        watch.stdin.end();
        watch.kill();
      }
    });

  const workspace = async (n) => {
    xdotool(env, 'set_desktop', n);
    await waitFor(`workspace ${n}`, () => run('xprop', '-root', '_NET_CURRENT_DESKTOP').trim().endsWith(`= ${n}`));
  };

  // A window manager that unmaps the see-through pet (another workspace) leaves its
  // page visible to the web engine, which would go on drawing it for nobody: the
  // page is told, and told again when its workspace comes back, and draws then.
  test(`${kind}: on another workspace the see-through pet's page is told it is off the screen`,
    { skip: kind !== 'openbox+picom' && 'the layered window tells its page itself' }, async () => {
      const at = windowInfo(env, pet());
      await waitFor('the pet shown', shownAt(at.x, at.y));
      const told = (payload) => (app.stderr.match(/^mewrix: event main mewrix-window-mapped .*$/gm) ?? [])
        .filter((l) => l.endsWith(` ${payload}`)).length;
      const reports = () => (app.stderr.match(/^mewrix: frames main /gm) ?? []).length;
      const [away, back] = [told('false'), told('true')];
      await workspace(1);
      await waitFor('the page told it is off the screen', () => told('false') > away);
      await workspace(0);
      await waitFor('the page told it is back', () => told('true') > back);
      const drawn = reports();
      await waitFor('the pet drawing again', () => reports() > drawn);
      assert.ok(shownAt(at.x, at.y)(), 'the pet back at its place');
    });

  // On another workspace the window manager unmaps the shaped pet: its page stops
  // drawing and sending frames for nobody, and that is no hide: the tray's icon
  // still hides the pet, which then stays hidden when its workspace is shown.
  test(`${kind}: on another workspace the pet sends no frames and stays as the tray leaves it`,
    { skip: kind !== 'openbox' && 'a see-through window here' }, async () => {
      const at = windowInfo(env, pet());
      const place = shownAt(at.x, at.y);
      await waitFor('the pet shown', place);
      const frames = () => app.commands.filter((c) => c.name === 'win7_present_frame').length;
      // At rest the pet's breath changes a few thousand pixels in every frame.
      const atStart = frames();
      await waitFor('frames sent at rest', () => frames() >= atStart + 5);
      await workspace(1);
      await waitFor('the pet off the screen', hidden);
      const away = frames();
      // On its own workspace every key draws and sends a frame. (Typed without
      // blocking, so that the program's trace of them is read meanwhile.)
      const typing = spawn('xdotool', ['type', '--delay', '50', 'typed while the pet is away'], { env, stdio: 'ignore' });
      await new Promise((resolve) => typing.on('exit', resolve));
      const sentAway = frames() - away;
      await workspace(0);
      await waitFor('the pet back', place);
      await waitFor('frames sent again', () => frames() > away + sentAway);
      assert.ok(sentAway <= 3, `${sentAway} frames sent while away`);

      await workspace(1);
      await waitFor('the pet off the screen', hidden);
      await watcher.ask({ cmd: 'activate' });
      // Hidden, the window is withdrawn: the window manager lets it go.
      const petId = Number(pet());
      const managed = () => (run('xprop', '-root', '_NET_CLIENT_LIST').match(/0x[0-9a-f]+/g) ?? []).map(Number);
      await waitFor('the pet withdrawn', () => !managed().includes(petId), 10000);
      await workspace(0);
      // The web view's window, parked on the pet's workspace, is mapped again with it.
      const webView = () => run('xdotool', 'search', '--name', '^Mewrix$').split(/\s+/)
        .find((w) => w && Number(w) !== petId && windowInfo(env, w).viewable);
      await waitFor('the workspace shown', webView);
      assert.ok(hidden(), 'the pet the tray hid came back with its workspace');
      await watcher.ask({ cmd: 'activate' });
      await waitFor('the pet shown by the icon', place, 10000);
      // Mapped again after a withdraw, it is still kept out of the taskbar and pager.
      const states = run('xprop', '-id', String(petId), '_NET_WM_STATE');
      for (const state of ['_NET_WM_STATE_SKIP_TASKBAR', '_NET_WM_STATE_SKIP_PAGER']) {
        assert.ok(states.includes(state), `${state} missing after hide and show: ${states.trim()}`);
      }
    });

  test(`${kind}: the open menu stays beside the pet when the pet changes size`, async (t) => {
    const menuWindow = () => {
      const id = run('xdotool', 'search', '--name', '^Mewrix Menu$').split(/\s+/).find((w) => w && windowInfo(env, w).viewable);
      return id ? windowInfo(env, id) : null;
    };
    const petNow = () => windowInfo(env, pet());
    const from = petNow();
    let menu = null;
    for (let attempt = 0; attempt < 5 && !menu; attempt++) {
      xdotool(env, 'mousemove', from.x + BODY.x, from.y + BODY.y);
      await sleep(300);
      xdotool(env, 'click', 3);
      menu = await waitFor('the menu window', menuWindow, 5000).catch(() => null);
    }
    assert.ok(menu, 'the menu never opened');
    await waitFor('the menu page start-up', () => app.commands.some((c) => c.window === 'menu' && c.name === 'is_win7_ulw_mode'), 20000);
    // The Interact tab, then "108 Full": the pet grows to the left and up.
    xdotool(env, 'mousemove', menu.x + 157, menu.y + 54, 'click', 1);
    await sleep(300);
    xdotool(env, 'mousemove', menu.x + 239, menu.y + 119, 'click', 1);
    await waitFor('the layout stored', () => stored().keyboardLayout === '108', 10000);
    const grown = await waitFor('the pet grown', () => {
      const p = petNow();
      return p.viewable && p.width === 540 && p.x + p.width === from.x + from.width ? p : null;
    }, 10000);
    const beside = await waitFor('the menu beside the grown pet', () => {
      const m = menuWindow();
      return m && m.x + m.width + 10 === grown.x ? m : null;
    }, 10000).catch(() => menuWindow());
    t.diagnostic(`menu ${JSON.stringify(beside)} pet ${JSON.stringify(grown)}`);
    assert.ok(beside.x + beside.width <= grown.x || beside.x >= grown.x + grown.width,
      `menu ${JSON.stringify(beside)} over the pet ${JSON.stringify(grown)}`);
    assert.ok(beside.x >= 0 && beside.y >= 0 && beside.y + beside.height <= 1024, JSON.stringify(beside));
    xdotool(env, 'key', 'Escape');
  });

  function run(...args) {
    try {
      return execFileSync(args[0], args.slice(1), { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    } catch {
      return '';
    }
  }
}
