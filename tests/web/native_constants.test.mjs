// The pages carry no constants of their own that the native side defines: the
// build writes the program's version and the settings schema into them from what
// the native side prints (tools/native-constants.cpp). These tests hold the built
// pages against that print, and the page sources against copies of it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { ROOT, WEB_DIST, importBuilt } from './built_pages.mjs';
import { VERSION_MARK } from '../../tools/build-web.mjs';

const tool = process.env.MEWRIX_NATIVE_CONSTANTS || path.join(ROOT, 'build/mewrix_native_constants');
const native = JSON.parse(execFileSync(tool, { encoding: 'utf8' }));
const schema = await importBuilt('assets/settingsSchema.js');

function filesUnder(dir) {
  return fs.readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((e) => e.isFile())
    .map((e) => path.join(e.parentPath ?? e.path, e.name));
}

test('a page mirror starts as the native default record, key for key and in order', () => {
  const mirror = schema.defaultMirror();
  assert.deepEqual(Object.keys(mirror), native.keys);
  // A key the native record leaves out when unset (the display id) is null here.
  for (const key of native.keys) assert.deepEqual(mirror[key], key in native.defaults ? native.defaults[key] : null, key);
  // Each call gives a copy of its own.
  mirror.tailKeyIds.push('q');
  assert.deepEqual(schema.defaultMirror().tailKeyIds, native.defaults.tailKeyIds);
});

test('the pages offer and read the text settings with the native words and ranges', () => {
  assert.deepEqual(JSON.parse(JSON.stringify(schema.SETTING_WORDS)), native.words);
  assert.deepEqual(JSON.parse(JSON.stringify(schema.SETTING_RANGES)), native.ranges);
  const cases = [
    ['collarColor', 'pink', true, 'pink'],
    ['collarColor', 'Pink', false, native.words.collarColor.fallback],
    ['tailKeyMode', 'edge', true, 'edge'],
    ['renderMode', undefined, false, native.words.renderMode.fallback],
  ];
  for (const [key, value, known, word] of cases) {
    assert.equal(schema.isSettingWord(key, value), known, `${key} ${value}`);
    assert.equal(schema.settingWord(key, value), word, `${key} ${value}`);
  }
});

test('the pages show the native version and no source names a version of its own', () => {
  assert.equal(schema.APP_VERSION, native.version);
  for (const page of ['index.html', 'menu.html']) {
    const html = fs.readFileSync(path.join(WEB_DIST, page), 'utf8');
    assert.ok(html.includes(`v${native.version}`), `${page} shows the version`);
    assert.ok(!html.includes(VERSION_MARK), `${page} has no mark left`);
  }
  const written = filesUnder(path.join(ROOT, 'web'))
    .filter((f) => /\.(html|js|css)$/.test(f) && fs.readFileSync(f, 'utf8').includes(native.version));
  assert.deepEqual(written.map((f) => path.relative(ROOT, f)), []);
});

test('the npm package carries the program\'s version', () => {
  const read = (name) => JSON.parse(fs.readFileSync(path.join(ROOT, name), 'utf8'));
  const lock = read('package-lock.json');
  assert.deepEqual([read('package.json').version, lock.version, lock.packages[''].version], Array(3).fill(native.version));
});

test('the pages\' sliders span the native ranges', () => {
  const percent = (v) => String(Math.round(v * 100));
  for (const page of ['index.html', 'menu.html']) {
    const html = fs.readFileSync(path.join(ROOT, 'web', page), 'utf8');
    for (const [id, range] of [['scale-slider', native.ranges.scale], ['opacity-slider', native.ranges.opacity]]) {
      const input = html.match(new RegExp(`<input[^>]*id="${id}"[^>]*>`))[0];
      assert.equal(input.match(/\bmin="([^"]*)"/)[1], percent(range.min), `${page} ${id} min`);
      assert.equal(input.match(/\bmax="([^"]*)"/)[1], percent(range.max), `${page} ${id} max`);
      // The ticks under the slider name its two ends.
      const ticks = html.slice(html.indexOf(input)).match(/<div class="scale-ticks">(.*?)<\/div>/)[1];
      const labels = [...ticks.matchAll(/>([^<]*)</g)].map((m) => m[1]).filter(Boolean);
      assert.deepEqual([labels[0], labels.at(-1)], [`${percent(range.min)}%`, `${percent(range.max)}%`], `${page} ${id} ticks`);
    }
  }
});
