// The page build: the module preloads it writes into each page, the bundle of the
// shared pet module and the pet page's own bundle.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { BUNDLES, PAGE_BUNDLES, withModulePreloads } from '../../tools/build-web.mjs';

const root = process.env.MEWRIX_ROOT || path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const web = path.join(root, 'web');
const dist = process.env.MEWRIX_WEB_DIST || path.join(root, 'build/web-dist');
const built = fs.existsSync(path.join(dist, 'index.html'));

const preloadsOf = (html) => [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]);

// The modules a file imports statically, read from its text (no bundler involved,
// so the check does not share the build's way of finding them).
function staticDeps(file, base) {
  const src = fs.readFileSync(file, 'utf8');
  return [...src.matchAll(/(?:\bfrom\s*|^import\s+)['"]([^'"]+)['"]/gm)]
    .map((m) => m[1])
    .filter((s) => s.startsWith('.') || s.startsWith('/'))
    .map((s) => (s.startsWith('/') ? path.join(base, s) : path.resolve(path.dirname(file), s)));
}

const dynamicDeps = (file) => [...fs.readFileSync(file, 'utf8').matchAll(/\bimport\s*\(\s*['"](\.[^'"]+)['"]/g)]
  .map((m) => path.resolve(path.dirname(file), m[1]));

// The modules reached from `entry` by static imports, not going past `stop`.
function closure(entry, base, stop = () => false) {
  const seen = new Set();
  const visit = (file) => {
    for (const dep of staticDeps(file, base)) {
      if (seen.has(dep)) continue;
      seen.add(dep);
      // The generated locale data module exists only among the built pages; it imports nothing.
      if (!stop(dep) && fs.existsSync(dep)) visit(dep);
    }
  };
  visit(entry);
  return seen;
}

test('a page lists its whole static import graph as preloads, in place of hand-written ones', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-preload-'));
  const put = (rel, text) => {
    fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
    fs.writeFileSync(path.join(dir, rel), text);
  };
  try {
    put('assets/main.js', "import { a } from './a.js';\nimport './lib/b.js';\nexport const later = () => import('./heavy.js');\n");
    put('assets/a.js', "// import { x } from './not-imported.js' is a comment\nexport { b } from './lib/b.js';\nexport const a = 1;\n");
    put('assets/lib/b.js', "import { c } from '../c.js';\nexport const b = c;\n");
    put('assets/c.js', 'export const c = 2;\n');
    put('assets/heavy.js', "import './c.js';\nexport const h = 3;\n");
    put('assets/obs.js', "import { a } from '/assets/a.js';\nexport default a;\n");
    const page = [
      '<head>',
      '<link rel="modulepreload" href="./assets/stale.js">',
      '<link rel="stylesheet" href="./style.css">',
      '<script type="module" src="./assets/main.js"></script>',
      '</head>',
      '',
    ].join('\n');

    const out = await withModulePreloads(page, dir, 'index.html');
    assert.deepEqual(preloadsOf(out), ['./assets/a.js', './assets/lib/b.js', './assets/c.js']);
    assert.ok(out.indexOf('modulepreload') < out.indexOf('<script type="module"'), 'the preloads come before the script');
    assert.ok(out.includes('<link rel="stylesheet" href="./style.css">'));

    // A page served over HTTP names its modules from the root.
    const rooted = await withModulePreloads('<script type="module" src="/assets/obs.js"></script>\n', dir, 'obs.html');
    assert.deepEqual(preloadsOf(rooted), ['/assets/a.js', '/assets/lib/b.js', '/assets/c.js']);

    // A page without a module script is left as it is.
    assert.equal(await withModulePreloads('<p>plain</p>\n', dir, 'plain.html'), '<p>plain</p>\n');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('every built page preloads exactly the modules its script imports statically', { skip: !built && 'pages not built' }, () => {
  for (const name of fs.readdirSync(dist).filter((f) => f.endsWith('.html'))) {
    const html = fs.readFileSync(path.join(dist, name), 'utf8');
    const src = html.match(/<script type="module" src="([^"]+)"><\/script>/)?.[1];
    if (!src) continue;
    const at = (href) => (href.startsWith('/') ? path.join(dist, href) : path.resolve(dist, href));
    const listed = preloadsOf(html).map(at).sort();
    assert.deepEqual(listed, [...closure(at(src), dist)].sort(), name);
    assert.ok(listed.every((f) => fs.existsSync(f)), `${name} preloads only built files`);
  }
});

test('the built shared pet module is one file that behaves as its sources', { skip: !built && 'pages not built' }, async () => {
  const bundle = path.join(dist, 'assets/catEngine.js');
  assert.deepEqual(staticDeps(bundle, dist), [], 'the bundle imports nothing');
  const fromBundle = await import(pathToFileURL(bundle).href);
  const fromSources = await import(pathToFileURL(path.join(web, 'assets/catEngine.js')).href);
  assert.deepEqual(Object.keys(fromBundle).sort(), Object.keys(fromSources).sort());
  assert.deepEqual(Object.keys(fromBundle.petRules).sort(), Object.keys(fromSources.petRules).sort());
  // The sprite frames are found from the module's own address, inside the bundle too.
  for (const [name, url] of Object.entries(fromBundle.SPRITE_FRAME_URLS)) {
    assert.ok(fs.existsSync(fileURLToPath(url)), `the ${name} frame is at ${url}`);
    assert.equal(path.relative(dist, fileURLToPath(url)), path.relative(web, fileURLToPath(fromSources.SPRITE_FRAME_URLS[name])));
  }
});

test('the shared pet module loads its sound recordings on demand, from a file of their own that no page preloads', { skip: !built && 'pages not built' }, async () => {
  const bundle = path.join(dist, 'assets/catEngine.js');
  const data = path.join(dist, 'assets/sounds/soundData.js');
  assert.ok(!fs.readFileSync(bundle, 'utf8').includes('PURR_WAV_BASE64 ='), 'the recordings are not inside the bundle');
  assert.deepEqual(dynamicDeps(bundle), [data]);
  for (const name of fs.readdirSync(dist).filter((f) => f.endsWith('.html'))) {
    const preloads = preloadsOf(fs.readFileSync(path.join(dist, name), 'utf8'));
    assert.ok(!preloads.some((href) => href.endsWith('sounds/soundData.js')), `${name} does not preload the recordings`);
  }
  const { petSound, TYPING_SAMPLES } = await import(pathToFileURL(bundle).href);
  assert.equal(TYPING_SAMPLES, null, 'nothing loaded by the module itself');
  const loaded = await petSound.loadSounds();
  assert.equal(loaded, await import(pathToFileURL(data).href));
  const after = await import(pathToFileURL(bundle).href);
  assert.equal(after.TYPING_SAMPLES, loaded.TYPING_SAMPLES, 'the module\'s names for the recordings are filled in');
});

test('no page holds two copies of a module: one inside a bundle, one loaded on its own', () => {
  const assets = path.join(web, 'assets');
  const list = (dir) => fs.readdirSync(dir, { withFileTypes: true })
    .flatMap((e) => (e.isDirectory() ? list(path.join(dir, e.name)) : e.name.endsWith('.js') ? [path.join(dir, e.name)] : []));
  const files = list(assets);
  // A shared bundle whose modules stay loose for others: only its entry reaches them.
  for (const b of BUNDLES.filter((x) => x.keepSources)) {
    const inside = (f) => b.sourceDirs.some((d) => f.startsWith(path.join(web, d) + path.sep));
    const entry = path.join(web, b.entry);
    const strays = files
      .filter((f) => f !== entry && !inside(f))
      .flatMap((f) => [...staticDeps(f, web), ...dynamicDeps(f)].filter(inside).map((d) => `${path.relative(web, f)} -> ${path.relative(web, d)}`));
    assert.deepEqual(strays, [], `${b.entry}: modules reached around it`);
  }
  // A page bundle: what it holds is never also reached through the modules it
  // leaves separate or loads on demand (a bundled entry's sources stand for it).
  const source = (f) => {
    const b = BUNDLES.find((x) => path.join(web, x.out) === f);
    return b ? path.join(web, b.entry) : f;
  };
  for (const p of PAGE_BUNDLES) {
    const shared = new Set(p.shared.map((s) => path.join(web, s)));
    const held = closure(path.join(web, p.entry), web, (f) => shared.has(f));
    for (const s of shared) held.delete(s);
    const apart = [...shared, ...[...held].filter((f) => fs.existsSync(f)).flatMap(dynamicDeps)].map(source);
    const reached = new Set(apart.flatMap((f) => [f, ...closure(f, web)]));
    assert.deepEqual([...held].filter((f) => reached.has(f)).map((f) => path.relative(web, f)), [], p.entry);
  }
});
