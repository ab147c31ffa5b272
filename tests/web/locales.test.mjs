// The five locale documents, the generated copies (the pages' data module and
// the native table) and the page module's lookup rules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  DIALOG_KEY_COUNT, LOCALE_CODES, PAGE_KEY_COUNT, checkLocaleDocuments, flatten, pageDocument, pageDocuments,
  readLocaleDocuments, renderNativeTable, renderPageModule,
} from '../../tools/gen-locales.mjs';
import {
  installLocaleDocuments, translate, setLocale, normalizeLanguageSetting, breedName,
} from '../../web/assets/i18n.js';

const docs = readLocaleDocuments();
// The page lookup gets what the built data module carries (checked below).
installLocaleDocuments(pageDocuments(docs));

test('the five documents agree key for key, in order, with the same placeholders', () => {
  assert.deepEqual(checkLocaleDocuments(docs), []);
  for (const code of LOCALE_CODES) {
    assert.equal(flatten(pageDocument(docs[code].doc)).length, 188, code);
    assert.equal(flatten(docs[code].doc).length, PAGE_KEY_COUNT + DIALOG_KEY_COUNT, code);
  }
  assert.equal(docs['en-US'].doc.meta.name, 'English');
  assert.equal(docs['ko-KR'].doc.meta.name, '한국어');
});

test('the check catches documents that drift apart', () => {
  const clone = () => JSON.parse(JSON.stringify(Object.fromEntries(
    LOCALE_CODES.map((c) => [c, { doc: docs[c].doc }]))));
  const withText = (d) => { for (const c of LOCALE_CODES) d[c].text = JSON.stringify(d[c].doc, null, 2) + '\n'; return d; };
  const cases = [
    ['placeholder renamed', (d) => { d['ja-JP'].doc.toast.available = '新バージョン v{version}'; }, /ja-JP: toast.available has placeholders/],
    ['key missing', (d) => { delete d['zh-TW'].doc.tray.quit; }, /zh-TW: keys differ/],
    ['keys reordered', (d) => {
      const m = d['ko-KR'].doc.breeds; const black = m.black; delete m.black; m.black = black;
    }, /ko-KR: keys differ/],
    ['non-string leaf', (d) => { d['en-US'].doc.menu.quit = 3; }, /en-US: menu.quit is not a string/],
    ['dialog text missing', (d) => { delete d['ja-JP'].doc.dialog.lock_busy_text; }, /ja-JP: keys differ/],
  ];
  for (const [name, mutate, want] of cases) {
    const d = clone();
    mutate(d);
    const problems = checkLocaleDocuments(withText(d));
    assert.ok(problems.some((p) => want.test(p)), `${name}: ${problems.join('; ')}`);
  }
});

test('the pages\' data module carries the page sections; the native table carries each document unchanged', async () => {
  const url = `data:text/javascript;base64,${Buffer.from(renderPageModule(docs)).toString('base64')}`;
  const { LOCALE_DOCUMENTS } = await import(url);
  for (const code of LOCALE_CODES) assert.deepEqual(LOCALE_DOCUMENTS[code], pageDocument(docs[code].doc), code);
  assert.equal(LOCALE_DOCUMENTS['en-US'].dialog, undefined, 'the native dialog texts stay out of the pages');
  const cpp = renderNativeTable(docs);
  const embedded = [...cpp.matchAll(/\{"([a-zA-Z-]+)", R"mewrix_locale\(([\s\S]*?)\)mewrix_locale"\}/g)];
  assert.deepEqual(embedded.map((m) => m[1]), LOCALE_CODES);
  for (const m of embedded) assert.deepEqual(JSON.parse(m[2]), docs[m[1]].doc, m[1]);
});

test('the page tables give every document text in every language', () => {
  for (const code of LOCALE_CODES) {
    assert.equal(setLocale(code), code);
    for (const [key, text] of flatten(pageDocument(docs[code].doc))) assert.equal(translate(key), text, `${code} ${key}`);
  }
});

test('page lookup: fall-backs and placeholders', () => {
  setLocale('en-US');
  assert.equal(translate('menu.tail_keys_count', { count: 4 }), '4 keys');
  assert.equal(translate('menu.tail_keys_count'), '{count} keys');
  assert.equal(translate('menu.tail_keys_count', { ver: 1 }), '{count} keys');
  assert.equal(translate('toast.available', { ver: '{ver}' }), 'New version v{ver} available');
  assert.equal(translate('no.such.key'), 'no.such.key');
  setLocale('zh-CN');
  assert.equal(translate('menu.check_update', { ver: '5.1.3' }), '检查更新 v5.1.3');
});

test('language settings and locale tags', () => {
  const settings = [
    ['', 'auto'], ['  AUTO ', 'auto'], ['zh_Hant_TW.UTF-8', 'zh-TW'], ['zh-SG', 'zh-CN'], ['zh', 'zh-CN'],
    ['ZH-hk', 'zh-TW'], ['zh-MO', 'zh-TW'], ['ja', 'ja-JP'], ['JA_jp', 'ja-JP'], ['ko-KR', 'ko-KR'],
    ['en-GB', 'en-US'], ['fr-FR', 'en-US'], ['japanese', 'en-US'], ['@euro', 'en-US'], ['.UTF-8', 'en-US'],
  ];
  for (const [input, want] of settings) assert.equal(normalizeLanguageSetting(input), want, input);
  assert.equal(setLocale('auto', 'ko-KR'), 'ko-KR');
  assert.equal(setLocale('Auto', 'zh_HK.UTF-8'), 'zh-TW');
  assert.equal(setLocale('en-US', 'ko-KR'), 'en-US');
});

test('built-in pet names', () => {
  setLocale('ja-JP');
  assert.equal(breedName('calico', 'Calico cat', true), '三毛猫');
  assert.equal(breedName('calico', 'Calico cat', undefined), '三毛猫');
  assert.equal(breedName('calico', 'My calico', false), 'My calico');
  assert.equal(breedName('dragon', 'Dragon', true), 'Dragon');
});
