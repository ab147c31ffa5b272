// Test support for the OBS page: the program's own OBS server (through the
// protocol harness, with the embedded pages and a settings folder of the test's
// making), its pages in Chromium, and a look into the page's state through its
// own modules.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { freePort, startHarness } from '../protocol/support.mjs';
import { DEFAULT_SETTINGS } from '../e2e/desktop_support.mjs';

export const SHOTS = process.env.MEWRIX_SHOTS || os.tmpdir();

// A custom pet, as a user makes one through the MCP tools.
export const PATCHES = {
  id: 'patches', name: 'Patches', emoji: '🐱', furColor: '#f4ede2', pattern: 'calico', calicoPatchColor: '#d9822b',
  eyeColorTop: '#6fbf4a', accentColor: '#ffb347',
};

// The OBS server of the program on a port of its own, restartable on that port.
export class ObsServer {
  async start({ settings = {}, cats = [] } = {}) {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-obs-page-'));
    this.port = await freePort();
    await this.launch(settings, cats);
    return this;
  }

  async launch(settings, cats) {
    const folder = path.join(this.dir, 'mewrix-cat-pet');
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'settings.json'), JSON.stringify({ ...DEFAULT_SETTINGS, obsEnabled: true, obsPort: this.port, ...settings }));
    fs.writeFileSync(path.join(folder, 'cats.json'), JSON.stringify(cats));
    this.h = await startHarness(this.dir);
    await this.h.send(`obs-sync 1 ${this.port}`);
  }

  get origin() {
    return `http://127.0.0.1:${this.port}`;
  }

  // Sends one harness line (relay ..., broadcast ...).
  send(line) {
    return this.h.send(line);
  }

  // The program goes away and comes back on the same port with other settings.
  async restart({ settings = {}, cats = [] } = {}, { downtimeMs = 0 } = {}) {
    await this.h.stop();
    if (downtimeMs) await new Promise((r) => setTimeout(r, downtimeMs));
    await this.launch(settings, cats);
  }

  async stop() {
    await this.h?.stop();
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

// Opens `url` in a fresh context; records page errors and every request path.
export async function openPage(browser, url, { viewport = { width: 420, height: 440 }, init, initArg } = {}) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  page.errors = [];
  page.requests = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  page.on('console', (m) => {
    // SwiftShader's performance notes about WebGL read-backs are not the page's.
    if ((m.type() === 'error' || m.type() === 'warning') && !/GL Driver Message/.test(m.text())) {
      page.errors.push(`console ${m.type()}: ${m.text()}`);
    }
  });
  page.on('request', (r) => page.requests.push(new URL(r.url()).pathname));
  if (init) await page.addInitScript(init, initArg);
  await page.goto(url);
  return page;
}

// Runs `fn(O, el)` in the page with its own state object and elements, reached
// through the page's module (the same instance the page uses).
export function inPage(page, fn, arg) {
  return page.evaluate(async ([src, a]) => {
    const { O, el } = await import('/assets/obs/page.js');
    return new Function('O', 'el', 'arg', `return (${src})(O, el, arg);`)(O, el, a);
  }, [fn.toString(), arg]);
}

export async function waitUntil(page, fn, arg, what = 'condition', ms = 15000) {
  const deadline = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await inPage(page, fn, arg);
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((r) => setTimeout(r, 40));
  }
}

// What the page draws now, in a few words.
export function drawn(page) {
  return inPage(page, (O, el) => ({
    pet: O.engine2d.appearanceId,
    layout: O.engine2d.layoutId,
    orientation: O.engine2d.orientation,
    bubbles: O.engine2d.showKeyBubbles,
    privacy2d: O.engine2d.privacyMode,
    privacy3d: O.renderers.engine3d ? O.renderers.engine3d.privacyMode : null,
    headphones: O.engine2d.headphonesOn,
    threeD: O.renderers.threeDActive,
    engine3d: O.renderers.state,
    canvas2dHidden: el.canvas2d.classList.contains('hidden'),
    canvas3dHidden: el.canvas3d.classList.contains('hidden'),
    gameActive: O.gameActive,
    chroma2d: O.engine2d.chromaKeyBg,
  }));
}

// RGBA at (x, y) of a PNG screenshot taken with a transparent page background.
export async function pixelsAt(page, points) {
  const png = await page.screenshot({ omitBackground: true });
  return page.evaluate(async ([b64, pts]) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(img, 0, 0);
    const all = ctx.getImageData(0, 0, c.width, c.height).data;
    let opaque = 0;
    for (let i = 3; i < all.length; i += 4) if (all[i] > 200) opaque++;
    return {
      points: pts.map(([x, y]) => [...ctx.getImageData(x, y, 1, 1).data]),
      opaqueShare: opaque / (c.width * c.height),
    };
  }, [png.toString('base64'), points]);
}

export async function saveShot(page, name) {
  const file = path.join(SHOTS, `mewrix-${name}.png`);
  await page.screenshot({ path: file, omitBackground: true });
  return file;
}
