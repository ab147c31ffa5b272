// The OBS page's address parameters and what it draws from them and the settings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { importBuilt } from './built_pages.mjs';

const { normalizeChroma, readParams, resolveView, initialSettingsView, gameFlagOf } = await importBuilt('assets/obs/view.js');

const TAIL = ['enter', 'space', 'bs', 'esc'];
const PETS = [{ id: 'black' }, { id: 'ragdoll' }, { id: 'nerimo' }, { id: 'calico' }];

test('chroma names', () => {
  const cases = [['blue', 'blue'], [' GREEN ', 'green'], ['Magenta', 'magenta'], ['red', null], ['', null],
    ['constructor', null], [null, null], [7, null]];
  for (const [text, want] of cases) assert.equal(normalizeChroma(text), want, String(text));
});

test('address parameters', () => {
  const cases = [
    ['', { live: false, bg: null, breed: null, mode: null, collar: null, headphones: null, layout: null, orient: null, bubbles: null, scale: null }],
    ['?live=1&bg=%20GREEN%20', { live: true, bg: 'green' }],
    ['?live=true', { live: true }],
    ['?live=yes&bg=foo', { live: false, bg: null }],
    ['?scale=', { scale: 0.2 }],
    ['?scale=x', { scale: 1 }],
    ['?scale=5', { scale: 2 }],
    ['?scale=0.75', { scale: 0.75 }],
    ['?mode=3D-FLAT', { mode: '3d' }],
    ['?mode=%202d', { mode: '2d' }],
    ['?mode=flat', { mode: null }],
    ['?breed=%20Calico%20', { breed: 'Calico' }],
    ['?breed=%20', { breed: null }],
    ['?collar=PINK&headphones=Auto', { collar: 'pink', headphones: 'auto' }],
    ['?collar=gold&headphones=sometimes', { collar: null, headphones: null }],
    // layout and orientation are taken only exactly as written
    ['?layout=108&orient=viewer', { layout: '108', orient: 'viewer' }],
    ['?layout=%20108&orient=Viewer', { layout: null, orient: null }],
    ['?bubbles=0', { bubbles: false }],
    ['?bubbles=false', { bubbles: false }],
    ['?bubbles=', { bubbles: true }],
    ['?bubbles=no', { bubbles: true }],
  ];
  for (const [search, want] of cases) {
    const got = readParams(search);
    for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, `${search}: ${k}`);
  }
});

function view(search, settings = {}, gameActive = false) {
  return resolveView({
    params: readParams(search),
    settings: { ...initialSettingsView(), ...settings },
    pets: PETS,
    gameActive,
    defaultTailKeys: TAIL,
  });
}

test('pet, renderer and headset', () => {
  assert.equal(view('').pet.id, 'black');
  assert.equal(view('', { catBreed: 'calico' }).pet.id, 'calico');
  assert.equal(view('?breed=ragdoll', { catBreed: 'calico' }).pet.id, 'ragdoll');
  // A pet id that names no pet shows the first pet.
  assert.equal(view('?breed=nobody').pet.id, 'black');
  assert.equal(view('', { catBreed: 'gone' }).pet.id, 'black');

  assert.equal(view('').renderer, '3d');
  assert.equal(view('', { renderMode: '2d' }).renderer, '2d');
  assert.equal(view('?mode=3d-flat', { renderMode: '2d' }).renderer, '3d');

  const headset = [
    ['', { headphoneMode: 'on' }, false, true],
    ['', { headphoneMode: 'auto' }, false, false],
    ['', { headphoneMode: 'auto' }, true, true],
    ['?headphones=off', { headphoneMode: 'on' }, true, false],
    ['', { headphoneMode: 'weird' }, true, false],
    // the sprite character never wears it
    ['?breed=nerimo&headphones=on', {}, true, false],
  ];
  for (const [search, settings, game, want] of headset) {
    assert.equal(view(search, settings, game).headphones, want, `${search} ${JSON.stringify(settings)} ${game}`);
  }
  assert.equal(view('?breed=nerimo').sprite, true);
});

test('keyboard, tail, bubbles and scale', () => {
  const v = view('', { keyboardLayout: '108', keyboardOrientation: 'viewer', tailKeyMode: 'edge', scale: 1.4,
    showKeyBubbles: false });
  assert.deepEqual([v.layout, v.orientation, v.tailMode, v.bubbles], ['108', 'viewer', 'edge', false]);
  // The scene's scale comes only from the address.
  assert.equal(v.scale, 1);
  assert.equal(view('?scale=1.5').scale, 1.5);
  const odd = view('', { keyboardLayout: '75', keyboardOrientation: 'up', tailKeyMode: 'wild', tailKeyIds: 'x',
    collarColor: 'gold' });
  assert.deepEqual([odd.layout, odd.orientation, odd.tailMode, odd.tailKeys, odd.collar], ['65', 'cat', 'smart', TAIL, 'none']);
  assert.equal(view('?layout=65&bubbles=1', { keyboardLayout: '108', showKeyBubbles: false }).layout, '65');
  assert.equal(view('?bubbles=1', { showKeyBubbles: false }).bubbles, true);
});

test('game flag of a game-active payload', () => {
  const cases = [[true, true], [false, false], [{ active: true }, true], [{ active: 0 }, false], [[1], false], [null, false]];
  for (const [payload, want] of cases) assert.equal(gameFlagOf(payload), want, JSON.stringify(payload));
});
