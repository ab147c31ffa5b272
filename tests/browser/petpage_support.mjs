// Test support for the pet page: a loopback static server for the pages, a stub
// of the shell modules that records every command and can send events, and a
// recording stand-in for the renderers and the sound engine.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from './chromium.mjs';
import { PAGE_DATA_MODULE, checkedLocaleDocuments, renderPageModule } from '../../tools/gen-locales.mjs';
import { CONSTANTS_MODULE, readNativeConstants, renderConstantsModule, withVersion } from '../../tools/build-web.mjs';

const ROOT = process.env.MEWRIX_ROOT || path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

function webDir() {
  const dist = process.env.MEWRIX_WEB_DIST;
  if (dist && fs.existsSync(path.join(dist, 'index.html')) && fs.existsSync(path.join(dist, 'assets/page'))) return dist;
  return path.join(ROOT, 'web');
}

// Shell modules: the page reaches the native side only through these three, over
// the bridge object the host installs (globalThis.__MEWRIX_BRIDGE__). The real
// modules are served when the pages have them; these stand in otherwise.
const SHELL_STANDIN = {
  '/assets/shell/core.js': 'export function invoke(cmd, args = {}, options = undefined) { return window.__MEWRIX_BRIDGE__.invoke(cmd, args, options); }\n',
  '/assets/shell/event.js': 'export function listen(name, handler) { return Promise.resolve(window.__MEWRIX_BRIDGE__.listen(name, handler)); }\n',
  '/assets/shell/window.js': `export function getCurrentWindow() {
  const b = window.__MEWRIX_BRIDGE__;
  return { label: b.label, startDragging: () => b.startDragging() };
}\n`,
};

const FAKE_ENGINE = String.raw`
import { RENDERER_OPERATIONS, RENDERER_PROPERTIES, argumentProblems } from './engine/contract.js';
const K = (id, row, uStart, uWidth, vk, extra = {}) => ({ id, row, uStart, uWidth, vkCodes: [vk], ...extra });
const LAYOUTS = {
  '65': { id: '65', totalUnits: 15, totalRows: 5, keys: [
    K('esc', 0, 0, 1, 27), K('1', 0, 1, 1, 49), K('bs', 0, 13, 2, 8),
    K('tab', 1, 0, 1.5, 9), K('q', 1, 1.5, 1, 81),
    K('a', 2, 1.75, 1, 65), K('f', 2, 4.75, 1, 70), K('j', 2, 7, 1, 74), K('enter', 2, 12.75, 2.25, 13),
    K('up', 3, 13, 1, 38),
    K('space', 4, 3.75, 6.25, 32), K('left', 4, 12, 1, 37), K('down', 4, 13, 1, 40), K('right', 4, 14, 1, 39),
  ] },
  '108': { id: '108', totalUnits: 22, totalRows: 6, keys: [
    K('esc', 0, 0, 1, 27), K('q', 2, 1.5, 1, 81), K('f', 3, 4.75, 1, 70), K('enter', 3, 12.75, 2.25, 13),
    K('space', 5, 3.75, 6.25, 32), K('up', 4, 16, 1, 38), K('left', 5, 15, 1, 37), K('down', 5, 16, 1, 40),
    K('right', 5, 17, 1, 39), K('numlk', 1, 18.5, 1, 144), K('np_1', 4, 18.5, 1, 97),
    K('np_0', 5, 18.5, 2, 96), K('np_enter', 4, 21, 1, 13, { rowY: 4, rowSpan: 2 }),
  ] },
};
export const DEFAULT_TAIL_KEY_IDS = ['enter', 'space', 'bs', 'esc'];
export const BUILTIN_SKINS = [
  { id: 'black', name: 'Mewrix', emoji: '🐈‍⬛', builtin: true, furColor: '#1c1c1f', eyeColorTop: '#f5d742', accentColor: '#c8f538', accentSideColor: '#8fb51f' },
  { id: 'ragdoll', name: 'Ragdoll', emoji: '🐱', builtin: true, furColor: '#f1e6d6', eyeColorTop: '#5aa9ff', accentColor: '#7ac7ff', accentSideColor: '#4f9bd6' },
  { id: 'nerimo', name: 'Nerimo', emoji: '🐳', builtin: true, furColor: '#7fb8ff', eyeColorTop: '#222', accentColor: '#6fb6ff', accentSideColor: '#3d7fd0' },
];
export function getKeyboardLayout(id) { return LAYOUTS[id] ?? LAYOUTS['65']; }
export function resolveKeyForVk(vk, id) { return getKeyboardLayout(id).keys.find((k) => k.vkCodes.includes(vk)) ?? null; }

window.__sound = [];
const rec = (name) => (...args) => { window.__sound.push([name, ...args]); };
export const petSound = {
  setEnabled: rec('setEnabled'), setTypingSoundEnabled: rec('setTypingSoundEnabled'),
  playKeyDown: rec('playKeyDown'), playKeyUp: rec('playKeyUp'),
  playMouseDown: rec('playMouseDown'), playMouseUp: rec('playMouseUp'),
  playAgentNotice: rec('playAgentNotice'),
};

// Recording renderers built from the renderer contract: every operation of the
// contract exists, checks its arguments against the contract (a call that breaks
// it throws, as the real renderer would fail on it); all but the queries land in
// calls as [name, ...args]. Each answers the "nothing" value of its type unless a test hook
// below gives a better one.
window.__engines = [];
const NOTHING = { none: undefined, boolean: false, edge: 'none', 'zone|null': null, 'key|null': null, 'rect|null': null, 'size|null': null };
export class FakeEngine {
  constructor(canvas, options) {
    this.canvas = canvas; this.options = options; this.calls = []; this.peekEdge = 'none';
    this.kind = '2d'; window.__engines.push(this);
    for (const p of RENDERER_PROPERTIES) this[p.name] = p.initial;
  }
  answer(name, args) {
    switch (name) {
      case 'getPeekEdge': return this.peekEdge;
      case 'hitTestCatZoneAtClientPoint': case 'onCatTapAtClientPoint': return window.__fakeZone ?? 'body';
      case 'hitTestKeyAtClientPoint': {
        const [x, y] = args;
        for (const [id, r] of Object.entries(window.__fakeKeyAt ?? {})) {
          if (x >= r[0] && x < r[2] && y >= r[1] && y < r[3]) return getKeyboardLayout('65').keys.find((k) => k.id === id) ?? { id, vkCodes: [] };
        }
        return null;
      }
      case 'getKeyboardClientBounds': return { left: 21, top: 220, width: 378, height: 198 };
      case 'getLogicalSize': return { w: 420, h: 440 };
      case 'getStateSummary': return { mood: '', activeIdle: null, peekEdge: this.peekEdge };
      default: return NOTHING[RENDERER_OPERATIONS.find((o) => o.name === name).returns];
    }
  }
}
const QUERIES = new Set(RENDERER_OPERATIONS.filter((o) => o.query).map((o) => o.name));
for (const { name } of RENDERER_OPERATIONS) {
  FakeEngine.prototype[name] = function (...args) {
    const problems = argumentProblems(name, args);
    if (problems.length) throw new TypeError(problems.join('; '));
    if (QUERIES.has(name)) return this.answer(name, args);
    // The picker's selection is kept by reference: record the keys it holds now.
    this.calls.push(name === 'setTailPickerActive' ? [name, args[0], args[1] && [...args[1]]] : [name, ...args]);
    if (name === 'setPeekEdge') this.peekEdge = ['left', 'right'].includes(args[0]) ? args[0] : 'none';
    return this.answer(name, args);
  };
}
export class MewrixEngine2D extends FakeEngine {}
`;

const FAKE_ENGINE_3D = String.raw`
import { FakeEngine } from './catEngine.js';
export class MewrixEngine3D extends FakeEngine {
  constructor(canvas, options) { super(canvas, options); this.kind = '3d'; }
  answer(name, args) { return name === 'isContextLost' ? window.__fake3dLost === true : super.answer(name, args); }
}
`;

// What the native side prints for the pages (the sources lack the built copy).
let constants = null;
function nativeConstants() {
  constants ??= readNativeConstants(process.env.MEWRIX_NATIVE_CONSTANTS || path.join(ROOT, 'build/mewrix_native_constants'));
  return constants;
}

const MIME = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.png': 'image/png',
  '.webp': 'image/webp', '.wav': 'audio/wav', '.mp3': 'audio/mpeg', '.ogg': 'audio/ogg', '.svg': 'image/svg+xml',
};

// engine: 'fake' serves the recording stand-in; 'real' the pages' own renderer.
export async function startServer({ engine3d = 'missing', engine = 'fake' } = {}) {
  const dir = webDir();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let p = decodeURIComponent(url.pathname);
    if (p === '/') p = '/index.html';
    const send = (status, type, body) => {
      res.writeHead(status, { 'content-type': type, 'cache-control': 'no-store' });
      res.end(body);
    };
    if (SHELL_STANDIN[p] && !fs.existsSync(path.join(dir, p))) return send(200, 'text/javascript', SHELL_STANDIN[p]);
    // The build writes the locale data among the built pages; the sources lack it.
    if (p === `/${PAGE_DATA_MODULE}` && !fs.existsSync(path.join(dir, p))) {
      return send(200, 'text/javascript', renderPageModule(checkedLocaleDocuments()));
    }
    // So does it write the native constants, and the version into the markup.
    if (p === `/${CONSTANTS_MODULE}` && !fs.existsSync(path.join(dir, p))) {
      return send(200, 'text/javascript', renderConstantsModule(nativeConstants()));
    }
    if (p.endsWith('.html') && dir === path.join(ROOT, 'web') && fs.existsSync(path.join(dir, p))) {
      return send(200, 'text/html', withVersion(fs.readFileSync(path.join(dir, p), 'utf8'), nativeConstants().version));
    }
    if (p === '/assets/catEngine.js' && engine === 'fake') return send(200, 'text/javascript', FAKE_ENGINE);
    if (p === '/assets/catEngine3d.js' && engine === 'fake') {
      if (engine3d === 'fake') return send(200, 'text/javascript', FAKE_ENGINE_3D);
      return send(404, 'text/plain', 'not found');
    }
    const file = path.join(dir, p);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      return send(404, 'text/plain', 'not found');
    }
    return send(200, MIME[path.extname(file)] ?? 'application/octet-stream', fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

export const STORED_SETTINGS = {
  x: 100, y: 200, windowsDisplayId: null, scale: 1, opacity: 1, alwaysOnTop: true, clickThroughLocked: false,
  showKeyBubbles: true, soundEnabled: true, typingSoundEnabled: false, autostart: false, catBreed: 'black',
  mcpEnabled: true, mcpPort: 27420, keyboardLayout: '65', keyboardOrientation: 'cat', privacyPasswordGuard: true,
  tailKeyMode: 'smart', tailKeyIds: ['enter', 'space', 'bs', 'esc'], obsEnabled: false, obsPort: 27421,
  obsHidePet: false, liveCaptureEnabled: false, liveChromaColor: 'blue', liveHidePet: false, renderMode: '2d',
  collarColor: 'none', headphoneMode: 'off', fpsCap: 0, language: 'zh-CN',
};

function bridgeInit({ replies, platform, userAgent, languages }) {
  if (platform !== undefined) Object.defineProperty(Navigator.prototype, 'platform', { get: () => platform });
  if (userAgent !== undefined) Object.defineProperty(Navigator.prototype, 'userAgent', { get: () => userAgent });
  if (languages !== undefined) {
    Object.defineProperty(Navigator.prototype, 'languages', { get: () => languages });
    Object.defineProperty(Navigator.prototype, 'language', { get: () => languages[0] });
  }
  const copy = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
  const B = {
    calls: [],
    listens: [],
    handlers: new Map(),
    pending: [],
    replies,
    invoke(cmd, args, options) {
      // A byte body is recorded by its length, and its bytes when it is small;
      // options (headers) only when given.
      const small = (v) => (v.byteLength <= 65536 ? { bytes: Array.from(new Uint8Array(v.buffer, v.byteOffset, v.byteLength)) } : {});
      const body = ArrayBuffer.isView(args) ? { byteLength: args.byteLength, ...small(args) } : copy(args ?? {});
      B.calls.push({ cmd, args: body, ...(options ? { options: copy(options) } : {}) });
      let r = B.replies[cmd];
      if (r && Array.isArray(r.__seq)) r = r.__seq.length > 1 ? r.__seq.shift() : r.__seq[0];
      if (r && r.__hold) {
        return new Promise((resolve, reject) => B.pending.push({ cmd, args: copy(args ?? {}), resolve, reject }));
      }
      if (r && Object.prototype.hasOwnProperty.call(r, '__error')) return Promise.reject(r.__error);
      if (r === undefined && cmd === 'update_settings') return Promise.resolve(copy(args.patch));
      if (r === undefined && cmd === 'save_tail_picker_selection') {
        return Promise.resolve({ ...copy(B.replies.get_settings), tailKeyIds: copy(args.keyIds) });
      }
      return Promise.resolve(r === undefined ? null : copy(r));
    },
    listen(name, handler) {
      B.listens.push(name);
      if (!B.handlers.has(name)) B.handlers.set(name, []);
      B.handlers.get(name).push(handler);
      return Promise.resolve(() => {});
    },
    emit(name, payload) {
      for (const h of B.handlers.get(name) ?? []) h({ event: name, payload: copy(payload) });
    },
    settle(cmd, value, isError = false) {
      const i = B.pending.findIndex((p) => p.cmd === cmd);
      if (i < 0) throw new Error(`no pending ${cmd}`);
      const [p] = B.pending.splice(i, 1);
      if (isError) p.reject(value);
      else p.resolve(copy(value));
    },
  };
  window.__bridge = B;
  // The host's bridge object: commands, events and the page's window.
  window.__MEWRIX_BRIDGE__ = {
    label: 'main',
    invoke: (cmd, args, options) => B.invoke(cmd, args, options),
    listen: (name, handler) => B.listen(name, handler),
    startDragging: () => B.invoke('__startDragging', {}),
  };
  window.__consoleWarnings = [];
  const warn = console.warn.bind(console);
  console.warn = (...a) => { window.__consoleWarnings.push(a.map(String).join(' ')); warn(...a); };
  const err = console.error.bind(console);
  console.error = (...a) => { window.__consoleWarnings.push(a.map(String).join(' ')); err(...a); };
}

export function defaultReplies(over = {}) {
  return {
    get_settings: STORED_SETTINGS,
    get_cats: null,
    get_app_version: '5.1.3',
    get_resolved_locale: 'zh-CN',
    get_admin_status: { supported: true, elevated: false },
    get_game_active: false,
    is_win7_ulw_mode: false,
    get_cached_update_info: null,
    start_pet_drag: true,
    wait_linux_drag_end: true,
    sync_peek_edge_after_drag: 'none',
    open_context_menu: { menuWindow: true },
    ...over,
  };
}

export class PetPageHarness {
  // webgl: WebGL on SwiftShader, for the real 3D renderer.
  async start({ engine3d = 'missing', engine = 'fake', webgl = false } = {}) {
    this.srv = await startServer({ engine3d, engine });
    // launch() gives every run a fresh temporary profile of its own.
    this.browser = await launchChromium({ webgl });
  }

  async stop() {
    await this.browser?.close();
    await new Promise((r) => this.srv?.server.close(r));
  }

  // Opens the pet page (or `path`) with the stub bridge; waits for the end of
  // start-up.
  async open({
    replies = {}, platform, userAgent, languages, clock = false, viewport = { width: 420, height: 440 },
    storage, waitFor = 'get_cached_update_info', path = 'index.html', bridge = true, initScript,
  } = {}) {
    const context = await this.browser.newContext({ viewport });
    const page = await context.newPage();
    page.on('pageerror', (e) => { (page.errors ??= []).push(String(e)); });
    if (clock) {
      // A paused clock moves only when the test says so, however busy the machine.
      await page.clock.install({ time: new Date('2026-01-01T00:00:00Z') });
      await page.clock.pauseAt(new Date('2026-01-01T00:00:01Z'));
    }
    if (storage) {
      await page.addInitScript((entries) => {
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      }, storage);
    }
    if (bridge) {
      await page.addInitScript(bridgeInit, { replies: defaultReplies(replies), platform, userAgent, languages });
    }
    // Runs after the stub bridge is in place, before the page's scripts.
    if (initScript) await page.addInitScript(initScript);
    await page.goto(`${this.srv.origin}/${path}`);
    if (waitFor) await waitForCall(page, waitFor);
    return page;
  }
}

export async function calls(page, cmd) {
  const all = await page.evaluate(() => window.__bridge.calls);
  return cmd ? all.filter((c) => c.cmd === cmd) : all;
}

// Polls from the test side so that it works with the page's clock faked.
export async function waitFor(page, fn, arg, what = 'condition') {
  const deadline = Date.now() + 10000;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export async function waitForCall(page, cmd, count = 1) {
  await waitFor(
    page,
    ([c, n]) => !!window.__bridge && window.__bridge.calls.filter((x) => x.cmd === c).length >= n,
    [cmd, count],
    `${count} x ${cmd}`,
  );
}

export async function emit(page, name, payload) {
  await page.evaluate(([n, p]) => window.__bridge.emit(n, p), [name, payload]);
}

export async function settle(page, cmd, value, isError = false) {
  await page.evaluate(([c, v, e]) => window.__bridge.settle(c, v, e), [cmd, value, isError]);
}

// Calls recorded by a renderer (0: the 2D renderer; later ones are 3D renderers).
export async function engineCalls(page, index = 0, name) {
  const all = await page.evaluate((i) => window.__engines[i]?.calls ?? [], index);
  return name ? all.filter((c) => c[0] === name) : all;
}

export async function clearEngineCalls(page) {
  await page.evaluate(() => {
    for (const e of window.__engines) e.calls.length = 0;
    window.__sound.length = 0;
    window.__bridge.calls.length = 0;
  });
}

export async function soundCalls(page, name) {
  const all = await page.evaluate(() => window.__sound);
  return name ? all.filter((c) => c[0] === name) : all;
}

// Lets queued promise reactions of the page run.
export async function flush(page) {
  await page.evaluate(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });
}
