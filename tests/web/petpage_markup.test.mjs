// The pet page's markup against its scripts and the locale tables: every
// translated element names a real key, every element the scripts look up exists
// once, and outside text never reaches the page as markup.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { flatten, readLocaleDocuments } from '../../tools/gen-locales.mjs';

const root = process.env.MEWRIX_ROOT || path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const html = fs.readFileSync(path.join(root, 'web/index.html'), 'utf8');
const keys = new Set(flatten(readLocaleDocuments()['en-US'].doc).map(([k]) => k));

test('every data-i18n and data-i18n-title key of the page exists', () => {
  const used = [...html.matchAll(/data-i18n(?:-title)?="([^"]+)"/g)].map((m) => m[1]);
  assert.ok(used.length > 50);
  // menu.toggle_lock stands for the platform's own variant.
  const missing = used.filter((k) => !keys.has(k) && !(k === 'menu.toggle_lock' && keys.has('menu.toggle_lock_windows')));
  assert.deepEqual(missing, []);
});

test('the ids the scripts use exist exactly once', () => {
  const pageDir = path.join(root, 'web/assets/page');
  const scripts = ['main.js', ...fs.readdirSync(pageDir).map((f) => `page/${f}`)]
    .map((f) => fs.readFileSync(path.join(root, 'web/assets', f), 'utf8'));
  const ids = new Set(scripts.flatMap((s) => [...s.matchAll(/getElementById\('([^']+)'\)|byId\('([^']+)'\)/g)])
    .map((m) => m[1] ?? m[2]));
  const dynamic = ['chk-privacy', 'chk-bubbles', 'chk-lock', 'chk-sound', 'chk-typing-sound', 'chk-top', 'chk-autostart',
    'chk-mcp', 'render-mode-row', 'headphone-row', 'collar-row', 'mcp-copy-hint', 'hooks-copy-hint'];
  for (const id of [...ids, ...dynamic]) {
    const count = [...html.matchAll(new RegExp(`id="${id}"`, 'g'))].length;
    assert.equal(count, 1, id);
  }
});

test('page scripts never write markup', () => {
  const dir = path.join(root, 'web/assets');
  const files = ['main.js', 'agentCompanion.js', 'i18n.js', ...fs.readdirSync(path.join(dir, 'page')).map((f) => `page/${f}`)];
  for (const f of files) {
    const src = fs.readFileSync(path.join(dir, f), 'utf8');
    assert.doesNotMatch(src, /\.(innerHTML|outerHTML)\s*=|insertAdjacentHTML|document\.write/, f);
  }
});
