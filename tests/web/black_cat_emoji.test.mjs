// The black cat's emoji is one joined sequence (cat, zero-width joiner, black
// square) in every copy the pages and the native side keep. Without the joiner
// it shows as two glyphs: a cat beside a black square.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { LOCALE_CODES, readLocaleDocuments } from '../../tools/gen-locales.mjs';
import { BUILTIN_SKINS } from '../../web/assets/engine/skins.js';

const root = process.env.MEWRIX_ROOT || path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const read = (file) => fs.readFileSync(path.join(root, file), 'utf8');
const BLACK_CAT = '\u{1F408}\u200D\u2B1B';
const firstGrapheme = (text) => [...new Intl.Segmenter().segment(text)][0].segment;

test('the black cat is one joined emoji wherever it is spelled', () => {
  const docs = readLocaleDocuments();
  const nativeBuiltins = JSON.parse(read('tests/native/golden/cats_builtin.json'));
  const copies = [
    ['page fallback pet', BUILTIN_SKINS.find((s) => s.id === 'black').emoji],
    ['native built-in pet', nativeBuiltins.find((c) => c.id === 'black').emoji],
    ...LOCALE_CODES.map((code) => [`${code} menu header`, firstGrapheme(docs[code].doc.menu.header)]),
  ];
  for (const [where, emoji] of copies) assert.equal(emoji, BLACK_CAT, where);
  // The page's markup shows the header and the first pet before the first refresh.
  const html = read('web/index.html');
  assert.equal(html.includes('\u{1F408}\u2B1B'), false);
  assert.equal(html.split(BLACK_CAT).length - 1, 2);
});
