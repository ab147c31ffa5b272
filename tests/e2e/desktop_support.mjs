// Helpers for driving the real program under Xvfb: its windows through xdotool,
// xwininfo and xprop, screenshots through ImageMagick.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import net from 'node:net';
import path from 'node:path';
import { startXvfb, startSessionBus } from './input_support.mjs';

export const BIN = process.env.MEWRIX_BIN ?? 'build/mewrix';

// Whether GL runs on the CPU here: no GPU render node, or software GL asked for.
export function softwareGl(env = process.env) {
  const v = env.LIBGL_ALWAYS_SOFTWARE;
  if (v && v !== '0') return true;
  try {
    return !readdirSync('/dev/dri').some((n) => n.startsWith('renderD'));
  } catch {
    return true;
  }
}

// WEBKIT_SKIA_ENABLE_CPU_RENDERING as the program hands it to its web engine:
// the environment's own, else "1" (paint in memory) where GL runs on the CPU.
export const cpuPainting = (env = process.env) => env.WEBKIT_SKIA_ENABLE_CPU_RENDERING ?? (softwareGl(env) ? '1' : undefined);

// The painting variables as the program hands them to its web engine: where it
// paints in memory, also on the engine's own thread (WEBKIT_SKIA_CPU_PAINTING_THREADS
// "0") unless the environment says otherwise. A page that should paint as the
// program's pages do (the benchmarks' floors) runs with these.
export function paintingEnv(env = process.env) {
  const paint = cpuPainting(env);
  if (paint === undefined) return {};
  const inMemory = paint !== '' && paint !== '0';
  return {
    WEBKIT_SKIA_ENABLE_CPU_RENDERING: paint,
    ...(inMemory ? { WEBKIT_SKIA_CPU_PAINTING_THREADS: env.WEBKIT_SKIA_CPU_PAINTING_THREADS ?? '0' } : {}),
  };
}

// The settings record with its defaults, as the program writes it.
export const DEFAULT_SETTINGS = {
  x: null, y: null, scale: 1.0, opacity: 1.0, alwaysOnTop: true, clickThroughLocked: false,
  showKeyBubbles: true, soundEnabled: true, typingSoundEnabled: false, autostart: false, catBreed: 'black',
  mcpEnabled: true, mcpPort: 27420, keyboardLayout: '65', keyboardOrientation: 'cat', privacyPasswordGuard: true,
  tailKeyMode: 'smart', tailKeyIds: ['enter', 'space', 'bs', 'esc'], obsEnabled: false, obsPort: 27421,
  obsHidePet: false, liveCaptureEnabled: false, liveChromaColor: 'blue', liveHidePet: false, renderMode: '3d',
  collarColor: 'none', headphoneMode: 'off', fpsCap: 0, language: 'en-US',
};

export const settingsText = (s) => JSON.stringify({ ...DEFAULT_SETTINGS, ...s }, null, 2);

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// Starts the program; `commands` collects the page commands it traces, each with
// its arguments as JSON text.
// Release checks go to a loopback origin that refuses, unless the test names its
// own: no test reaches the real release hosts.
export const REFUSING_UPDATE_ORIGIN = 'https://127.0.0.1:1';

export function startMewrix(env, args = [], bin = BIN) {
  const child = spawn(bin, args, {
    env: { MEWRIX_UPDATE_ORIGIN: REFUSING_UPDATE_ORIGIN, ...env, MEWRIX_TRACE_COMMANDS: '1' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const proc = { child, stderr: '', commands: [], exited: null };
  proc.done = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      proc.exited = { code, signal };
      resolve(proc.exited);
    });
  });
  child.stderr.setEncoding('utf8');
  let partial = '';
  child.stderr.on('data', (d) => {
    proc.stderr += d;
    const lines = (partial + d).split('\n');
    partial = lines.pop();
    for (const line of lines) {
      const m = line.match(/^mewrix: (\w+) command (\S+) ?(.*)$/);
      if (m) proc.commands.push({ window: m[1], name: m[2], args: m[3] });
    }
  });
  return proc;
}

export async function waitFor(what, fn, ms = 15000, step = 50) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, step));
  }
}

// Removes a session's folder once nothing writes into it any more: a killed
// program's web and network processes go on a moment (longer on a busy machine)
// and may still be writing their files there.
export async function removeFolder(dir, ms = 30000) {
  await waitFor(`${dir} removed`, () => {
    try {
      rmSync(dir, { recursive: true, force: true });
      return true;
    } catch (e) {
      if (e.code === 'ENOTEMPTY' || e.code === 'EBUSY') return false;
      throw e;
    }
  }, ms, 100);
}

function run(env, cmd, args) {
  try {
    return execFileSync(cmd, args, { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

export function windowInfo(env, id) {
  const text = run(env, 'xwininfo', ['-id', String(id)]);
  const num = (label) => Number((text.match(new RegExp(`${label}:\\s+(-?\\d+)`)) ?? [])[1]);
  return {
    x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height'),
    viewable: /Map State:\s+IsViewable/.test(text),
  };
}

// The pet window: the top-level named "Mewrix" that is more than a stub.
export function findPetWindow(env) {
  const ids = run(env, 'xdotool', ['search', '--name', '^Mewrix$']).split(/\s+/).filter(Boolean);
  return ids.find((id) => windowInfo(env, id).width > 50) ?? null;
}

export const wmState = (env, id) => run(env, 'xprop', ['-id', String(id), '_NET_WM_STATE']);

// Screenshot of the whole screen; the number of distinct colours inside `rect`.
export function screenshotColours(env, file, rect) {
  execFileSync('import', ['-window', 'root', file], { env });
  const out = execFileSync('convert', [file, '-crop', `${rect.width}x${rect.height}+${rect.x}+${rect.y}`, '+repage',
    '-format', '%k', 'info:'], { encoding: 'utf8' });
  return Number(out.trim());
}

// The centres of the menu window's two copy buttons ("Copy MCP Config", "Copy AI
// Companion Hook") while its System tab shows: they lie 28 px below the MCP
// switch, the first switch drawn on in the accent colour below the general
// card's top. Null while it is not drawn.
// `menu` is the window's rectangle as xwininfo ({x, y, width, height}) or xdotool
// ({x, y, w, h}) gives it.
export function menuCopyButtons(env, menu) {
  const x = menu.x + 262;
  const top = menu.y + 130;
  const bottom = menu.y + (menu.height ?? menu.h);
  const rgb = execFileSync('import', ['-window', 'root', '-depth', '8', '-crop', `1x${bottom - top}+${x}+${top}`,
    'rgb:-'], { env, maxBuffer: 1 << 20 });
  for (let i = 0; i + 2 < rgb.length; i += 3) {
    if (rgb[i] > 170 && rgb[i + 1] > 220 && rgb[i + 2] < 110) {
      const y = top + i / 3 + 8;  // the track is 17 px high
      return { mcp: [menu.x + 83, y + 28], hooks: [menu.x + 214, y + 28] };
    }
  }
  return null;
}

// ---- desktops ----------------------------------------------------------------------

// The desktops the program meets: bare Xvfb (no window manager, no compositor),
// openbox with picom (a managed, composited desktop: the see-through window) and
// openbox alone (managed, not composited: the shaped layered window).
export const DESKTOPS = ['bare', 'openbox+picom', 'openbox'];

// Where the program keeps its settings under a config folder.
export const settingsPath = (config) => path.join(config, 'mewrix-cat-pet', 'settings.json');

// A private X session for the program: Xvfb, a session bus, and the program's own
// config, data, runtime and home folders under `tmp`. `env` adds to the
// environment (a value of undefined removes the variable); `settings`, when
// given, is written as the program's settings.json (over the defaults).
// Answers {env, display, settingsFile, stop}.
export async function startSession(tmp, { env: extra = {}, settings } = {}) {
  const xvfb = await startXvfb();
  const runtime = path.join(tmp, 'runtime');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  mkdirSync(path.join(tmp, 'home'), { recursive: true });
  const settingsFile = settingsPath(path.join(tmp, 'config'));
  mkdirSync(path.dirname(settingsFile), { recursive: true });
  if (settings) writeFileSync(settingsFile, settingsText(settings));
  const base = {
    ...process.env, DISPLAY: xvfb.display, HOME: path.join(tmp, 'home'), XDG_CONFIG_HOME: path.join(tmp, 'config'),
    XDG_DATA_HOME: path.join(tmp, 'data'), XDG_RUNTIME_DIR: runtime, MEWRIX_UPDATE_ORIGIN: REFUSING_UPDATE_ORIGIN,
    ...extra,
  };
  delete base.DBUS_SESSION_BUS_ADDRESS;
  for (const [k, v] of Object.entries(base)) if (v === undefined) delete base[k];
  let bus;
  try {
    bus = await startSessionBus(base);
  } catch (e) {
    xvfb.stop();
    throw e;
  }
  return {
    env: { ...base, DBUS_SESSION_BUS_ADDRESS: bus.address },
    display: xvfb.display,
    settingsFile,
    stop() {
      bus.stop();
      xvfb.stop();
    },
  };
}

// Starts a private session (startSession) and, by `kind`, a window manager and a
// compositor, and waits until they have taken the screen. Off bare Xvfb the
// program picks its window by the compositor it finds, so the layered-path
// switch of the test run is removed there.
export async function startDesktop(kind, tmp, { env: extra = {}, settings } = {}) {
  if (!DESKTOPS.includes(kind)) throw new Error(`unknown desktop ${kind}`);
  const procs = [];
  const session = await startSession(tmp, {
    env: kind === 'bare' ? extra : { MEWRIX_WIN7_ULW: undefined, ...extra }, settings,
  });
  const { env } = session;
  const stop = () => {
    for (const p of procs.reverse()) p.kill();
    session.stop();
  };
  try {
    if (kind !== 'bare') {
      procs.push(spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' }));
      await waitFor('the window manager', () => /window id #/.test(run(env, 'xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])));
    }
    if (kind === 'openbox+picom') {
      procs.push(spawn('picom', ['--backend', 'xrender', '--config', '/dev/null'], { env, stdio: 'ignore' }));
      await waitFor('the compositor', () => run(env, 'xdotool', ['search', '--name', '^picom$']).trim() !== '');
    }
  } catch (e) {
    stop();
    throw e;
  }
  return { ...session, kind, layered: kind === 'openbox', stop };
}

// The window that shows the pet: the layered window where the program draws
// through it, else the pet's web view.
export function findShownPet(env, layered) {
  if (!layered) return findPetWindow(env);
  const ids = run(env, 'xdotool', ['search', '--classname', '^mewrix-pet$']).split(/\s+/).filter(Boolean);
  return ids.find((id) => windowInfo(env, id).width > 50) ?? null;
}

// ---- the tray, through a stand-in panel -------------------------------------------

// A small StatusNotifierWatcher (sni_watcher.py) plays the panel: the item
// registers with it; it answers one JSON line per question.
export function startTrayWatcher(env, root = process.env.MEWRIX_ROOT ?? '.') {
  const child = spawn('/usr/bin/python3', [path.join(root, 'tests/e2e/sni_watcher.py')], {
    env, stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = [];
  const waiting = [];
  createInterface({ input: child.stdout }).on('line', (l) => {
    const msg = JSON.parse(l);
    lines.push(msg);
    const w = waiting.shift();
    if (w && !msg.registered && !msg.ready) w(msg);
    else if (w) waiting.unshift(w);
  });
  const watcher = {
    child,
    lines,
    ask(cmd) {
      return new Promise((resolve) => {
        waiting.push(resolve);
        child.stdin.write(JSON.stringify(cmd) + '\n');
      });
    },
    // The menu as [{id, label, type, toggle, enabled, children}].
    async menu() {
      const answer = await watcher.ask({ cmd: 'layout' });
      if (answer.error) throw new Error(answer.error);
      return menuTree(answer.layout);
    },
    // Clicks the entry reached by following labels from the top of the menu.
    async click(...labels) {
      const e = menuEntry(await watcher.menu(), ...labels);
      const answer = await watcher.ask({ cmd: 'click', item: e.id });
      if (answer.error) throw new Error(answer.error);
    },
    ready: () => waitFor('the watcher on the bus', () => lines.some((l) => l.ready)),
    registered: () => lines.some((l) => l.registered),
    stop: () => child.kill(),
  };
  return watcher;
}

function menuTree(node) {
  return node.children.map((c) => ({
    id: c.id,
    label: c.props.label ?? '',
    type: c.props.type ?? '',
    toggle: c.props['toggle-state'],
    enabled: c.props.enabled ?? true,
    children: menuTree(c),
  }));
}

// The entry reached by following labels from the top of `items`.
export function menuEntry(items, ...labels) {
  let found;
  for (const l of labels) {
    found = items.find((i) => i.label === l);
    if (!found) throw new Error(`no entry "${l}" among ${items.map((i) => i.label).join(' | ')}`);
    items = found.children;
  }
  return found;
}
