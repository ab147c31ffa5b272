// The pet page keeps a mirror of the settings record and sends it back whole, so
// its starting values must be the native default record, key for key and in the
// same order. The native side prints its record through a small helper built
// with the tests.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { defaultMirror } from '../../web/assets/page/state.js';
import { SETTING_WORDS } from '../../web/assets/settingWords.js';

const ROOT = process.env.MEWRIX_ROOT || path.resolve(import.meta.dirname, '../..');
const helper = process.env.MEWRIX_SETTINGS_DEFAULTS || path.join(ROOT, 'build/mewrix_settings_defaults');

test('the page mirror starts as the native default record', () => {
  const { keys, defaults } = JSON.parse(execFileSync(helper, { encoding: 'utf8' }));
  const mirror = defaultMirror();
  assert.deepEqual(Object.keys(mirror), keys);
  // A key the native record leaves out when unset (the display id) is null here.
  for (const key of keys) assert.deepEqual(mirror[key], key in defaults ? defaults[key] : null, key);
});

test('the pages offer and read the text settings with the native word lists', () => {
  const { words } = JSON.parse(execFileSync(helper, { encoding: 'utf8' }));
  assert.deepEqual(JSON.parse(JSON.stringify(SETTING_WORDS)), words);
});
