import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  KEYBOARD_LAYOUTS,
  getKeyboardLayout,
  resolveKeyForVk,
  keyRowY,
  keyRowSpan,
  DEFAULT_TAIL_KEY_IDS,
} from '../../web/assets/catEngine.js';

const L65 = KEYBOARD_LAYOUTS['65'];
const L108 = KEYBOARD_LAYOUTS['108'];

test('layout sizes, key counts and distinct codes', () => {
  for (const [layout, units, rows, keys, codes] of [
    [L65, 15, 5, 62, 101],
    [L108, 22.7, 6.25, 108, 112],
  ]) {
    assert.equal(layout.totalUnits, units);
    assert.equal(layout.totalRows, rows);
    assert.equal(layout.keys.length, keys);
    const all = layout.keys.flatMap((k) => k.vkCodes);
    assert.equal(new Set(all).size, codes, `distinct codes of ${layout.id}`);
    assert.equal(all.length, codes, `no code twice in ${layout.id}`);
    assert.equal(new Set(layout.keys.map((k) => k.id)).size, keys, `ids unique in ${layout.id}`);
    for (const k of layout.keys) {
      assert.equal(k.id, k.id.toLowerCase());
      assert.ok(Object.isFrozen(k) && Object.isFrozen(k.vkCodes));
      assert.ok(k.uStart + k.uWidth <= units + 1e-9, `${k.id} inside the board`);
      assert.ok(keyRowY(k) + keyRowSpan(k) <= rows + 1e-9, `${k.id} inside the board height`);
    }
  }
});

test('every row of the 65 % board fills its 15 units without gaps', () => {
  for (let row = 0; row < 5; row++) {
    const keys = L65.keys.filter((k) => k.row === row);
    let u = 0;
    for (const k of keys) {
      assert.equal(k.uStart, u, `${k.id} starts where the previous key ends`);
      u += k.uWidth;
    }
    assert.equal(u, 15);
    assert.ok(keys.every((k) => k.rowY === undefined));
  }
});

test('the 108-key board has its gaps, tall keys and row offsets', () => {
  assert.deepEqual([...new Set(L108.keys.map(keyRowY))], [0, 1.25, 2.25, 3.25, 4.25, 5.25]);
  assert.deepEqual(L108.keys.filter((k) => keyRowSpan(k) === 2).map((k) => k.id), ['np_add', 'np_ent']);
  const byId = Object.fromEntries(L108.keys.map((k) => [k.id, k]));
  assert.equal(byId.ins.uStart, 15.35);
  assert.equal(byId.numlk.uStart, 18.7);
  assert.equal(byId.grave.label, '`');
  assert.equal(byId.np_ent.accent, 'orange');
});

test('every code of both boards strikes the key that lists it', () => {
  for (const layout of [L65, L108]) {
    for (const key of layout.keys) {
      for (const vk of key.vkCodes) assert.equal(resolveKeyForVk(vk, layout.id), key, `${vk} on ${layout.id}`);
    }
  }
});

test('codes folded onto the 65 % board', () => {
  const cases = [
    [192, 'esc'], [96, '0'], [97, '1'], [105, '9'], [112, '1'], [121, '0'],
    [109, 'minus'], [122, 'minus'], [107, 'equal'], [123, 'equal'], [46, 'bs'],
    [45, 'bslash'], [36, 'bslash'], [269, 'enter'], [16, 'lshift'], [17, 'lctrl'],
    [18, 'lalt'], [92, 'lwin'], [163, 'ralt'], [35, 'left'], [34, 'down'], [33, 'up'],
    [110, 'dot'], [111, 'slash'],
    // F13..F24 are not in the table and go to the end of the digit row
    [124, 'equal'], [130, 'equal'], [135, 'equal'],
  ];
  for (const [vk, id] of cases) assert.equal(resolveKeyForVk(vk, '65')?.id, id, `vk ${vk}`);
  assert.equal(resolveKeyForVk(112, '65').bubble, '1');
});

test('resolution differences between the two boards', () => {
  const cases = [
    // vk, on 65, on 108
    [13, 'enter', 'enter'],
    [269, 'enter', 'np_ent'],
    [124, 'equal', null],
    [112, '1', 'f1'],
    [16, 'lshift', 'lshift'],
    [17, 'lctrl', 'lctrl'],
    [18, 'lalt', 'lalt'],
    [163, 'ralt', 'rctrl'],
    [93, null, 'menu'],
    [106, null, 'np_mul'],
    [179, null, 'm_calc'],
    [183, null, 'm_calc'],
    [44, null, 'prt'],
    [145, null, 'scr'],
    [19, null, 'pau'],
    [144, null, 'numlk'],
    [173, null, 'm_mute'],
    [0, null, null],
    [999, null, null],
    [Number.NaN, null, null],
  ];
  for (const [vk, on65, on108] of cases) {
    assert.equal(resolveKeyForVk(vk, '65')?.id ?? null, on65, `vk ${vk} on 65`);
    assert.equal(resolveKeyForVk(vk, '108')?.id ?? null, on108, `vk ${vk} on 108`);
  }
  assert.equal(resolveKeyForVk(112, '108').bubble, 'F1');
  assert.equal(resolveKeyForVk(65)?.id, 'a', 'the 65 % board is the default');
});

test('layout lookup falls back to the 65 % board', () => {
  assert.equal(getKeyboardLayout('108'), L108);
  for (const id of ['65', '104', 108, '', null, undefined]) assert.equal(getKeyboardLayout(id), L65);
});

test('default tail keys', () => {
  assert.deepEqual([...DEFAULT_TAIL_KEY_IDS], ['enter', 'space', 'bs', 'esc']);
  for (const id of DEFAULT_TAIL_KEY_IDS) {
    assert.ok(L65.keys.some((k) => k.id === id) && L108.keys.some((k) => k.id === id));
  }
});
