// Browser harness for the 3D pet: serves the built pages on loopback with a test
// page that loads the bundle, and drives headless Chromium on SwiftShader.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { launchWithProfile } from './chromium.mjs';

const TYPES = { '.js': 'text/javascript', '.html': 'text/html', '.css': 'text/css', '.json': 'application/json' };

export const TEST_PAGE = `<!doctype html><html><head><meta charset="utf-8">
<style>html,body{margin:0;background:transparent}#wrap{width:420px;height:440px;position:relative}canvas{width:100%;height:100%;display:block}</style>
</head><body><div id="wrap"><canvas id="c"></canvas></div>
<script type="module">
import { MewrixEngine3D } from './assets/catEngine3d.js';
import * as shared from './assets/catEngine.js';
window.MewrixEngine3D = MewrixEngine3D;
window.shared = shared;
window.ready = true;
</script></body></html>`;

export function webDist() {
  const dir = process.env.MEWRIX_WEB_DIST || path.resolve(process.env.MEWRIX_ROOT || '.', 'build/web-dist');
  return dir;
}

// pages: extra test pages by path, served beside the built files.
export function startServer(root, pages = { '/__engine3d.html': TEST_PAGE }) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (Object.hasOwn(pages, url.pathname)) {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end(pages[url.pathname]);
      return;
    }
    if (url.pathname === '/favicon.ico') {
      res.writeHead(204);
      res.end();
      return;
    }
    const file = path.resolve(root, '.' + decodeURIComponent(url.pathname));
    if (!file.startsWith(path.resolve(root) + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Chromium with WebGL at the pet window's size (`contextOptions` add to it).
export function launch(contextOptions = {}) {
  return launchWithProfile({ webgl: true, viewport: { width: 420, height: 440 }, ...contextOptions });
}

/** Opens the test page; console errors are collected in `errors`. */
export async function openPage(browser, server, pagePath = '/__engine3d.html') {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`http://127.0.0.1:${server.address().port}${pagePath}`);
  await page.waitForFunction(() => window.ready === true, null, { timeout: 20000 });
  return { page, errors };
}
