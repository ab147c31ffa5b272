// The OBS page as a browser source: Chromium loads it from the program's own OBS
// server, with no host bridge, and follows the state document and the event
// stream with the real renderers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { PATCHES, ObsServer, drawn, inPage, openPage, pixelsAt, saveShot, waitUntil } from './obs_support.mjs';
import { launchChromium } from './chromium.mjs';

const USER = {
  catBreed: 'patches', keyboardLayout: '108', keyboardOrientation: 'viewer', renderMode: '2d', showKeyBubbles: false,
  headphoneMode: 'auto', obsHidePet: true, scale: 0.6,
};

let server;
let browser;

before(async () => {
  server = await new ObsServer().start({ settings: USER, cats: [PATCHES] });
  browser = await launchChromium({ webgl: true });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The screenshot once the renderer has drawn the pet.
async function drawnPixels(page, points) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const px = await pixelsAt(page, points);
    if (px.opaqueShare > 0.05 || Date.now() > deadline) return px;
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function openSource(query = '') {
  const page = await openPage(browser, `${server.origin}/obs${query}`);
  // The first frame of the stream carries the whole settings record, which the
  // page's starting view lacks (the ports, for one).
  await waitUntil(page, (O) => O.settings.obsPort !== undefined, null, 'the state frame');
  return page;
}

test('the page is its own document, served with its types, and needs no host bridge', async () => {
  const page = await openSource();
  assert.equal(await page.title(), 'Mewrix OBS Browser Source');
  for (const [route, type] of [['/', 'text/html'], ['/obs.html', 'text/html'], ['/assets/obs.js', 'text/javascript'],
    ['/assets/obs/page.js', 'text/javascript'], ['/assets/obs/obs.css', 'text/css']]) {
    const res = await fetch(`${server.origin}${route}`);
    assert.equal(res.status, 200, route);
    assert.equal(res.headers.get('content-type'), type, route);
    if (type === 'text/html') assert.match(await res.text(), /<title>Mewrix OBS Browser Source<\/title>/, route);
  }
  assert.equal(await page.evaluate(() => typeof globalThis.__MEWRIX_BRIDGE__), 'undefined');
  assert.ok(page.requests.includes('/obs/state') && page.requests.includes('/obs/events'), page.requests.join(' '));
  assert.deepEqual(page.requests.filter((p) => p.startsWith('/assets/shell/')), []);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('at load it draws the state document: the user\'s pet, keyboard and renderer', async () => {
  const page = await openSource();
  const d = await drawn(page);
  assert.equal(d.pet, 'patches');
  assert.equal(d.layout, '108');
  assert.equal(d.orientation, 'viewer');
  assert.equal(d.bubbles, false);
  assert.equal(d.threeD, false);
  assert.equal(d.canvas3dHidden, true);
  // The desktop pet is hidden for OBS; the source still shows it, at the address's scale.
  assert.equal(await inPage(page, (O) => O.engine2d.renderScale), 1);
  // The document and the body are see-through; only the pet and its keyboard are drawn.
  const bg = await page.evaluate(() => [getComputedStyle(document.documentElement).backgroundColor,
    getComputedStyle(document.body).backgroundColor]);
  assert.deepEqual(bg, ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);
  const px = await drawnPixels(page, [[2, 2], [417, 2], [2, 437], [417, 437]]);
  for (const p of px.points) assert.equal(p[3], 0, `corner ${p}`);
  assert.ok(px.opaqueShare > 0.05 && px.opaqueShare < 0.8, `opaque share ${px.opaqueShare}`);
  await saveShot(page, 'obs-source-patches');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('without an event stream the state document still draws the user\'s pet', async () => {
  const page = await openPage(browser, `${server.origin}/obs`, { init: () => { delete window.EventSource; } });
  await waitUntil(page, (O) => O.engine2d.appearanceId === 'patches' && O.engine2d.layoutId === '108', null,
    'the state document');
  assert.ok(page.requests.includes('/obs/state'));
  assert.ok(!page.requests.includes('/obs/events'));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a chroma colour comes only from the address', async () => {
  const cases = [['?bg=GREEN', 'rgb(0, 177, 64)', [0, 177, 64, 255]], ['?bg=foo', 'rgba(0, 0, 0, 0)', null]];
  for (const [query, css, corner] of cases) {
    const page = await openSource(query);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), css, query);
    const px = await pixelsAt(page, [[2, 2]]);
    if (corner) assert.deepEqual(px.points[0], corner, query);
    else assert.equal(px.points[0][3], 0, query);
    await page.context().close();
  }
});

test('later events reach the renderers, the companion and the view', async () => {
  const page = await openSource();
  // settings: the whole record as the program sends it
  await server.send(`relay settings ${JSON.stringify({ ...USER, keyboardLayout: '65', showKeyBubbles: true })}`);
  await waitUntil(page, (O) => O.engine2d.layoutId === '65' && O.engine2d.showKeyBubbles, null, 'the settings event');

  // the pet list: a new look for the shown pet
  await server.send(`relay cats ${JSON.stringify([{ id: 'black', name: 'B', furColor: '#141314' }, { ...PATCHES, furColor: '#ffffff' }])}`);
  await waitUntil(page, (O) => O.pets.length === 2 && O.engine2d.appearanceId === 'patches', null, 'the cats event');

  // keys pressed on the drawn keyboard: A (vk 65) and Space
  await server.send('broadcast input {"kind":"keyDown","vk":65,"scan":30,"repeat":false}');
  await waitUntil(page, (O) => O.engine2d.keyAnims.get('a')?.pressed === true, null, 'key A pressed');
  await server.send('broadcast input {"kind":"keyUp","vk":65,"scan":30}');
  await waitUntil(page, (O) => O.engine2d.keyAnims.get('a')?.pressed === false, null, 'key A released');
  // other kinds and data that is not JSON change nothing
  await server.send('broadcast input {"kind":"teleport","vk":32}');
  await server.send('broadcast input not-json');
  await server.send('broadcast input {"kind":"keyDown","vk":32,"scan":57,"repeat":false}');
  await waitUntil(page, (O) => O.engine2d.keyAnims.get('space')?.pressed === true, null, 'space pressed');

  // privacy: true covers the keyboard, anything else uncovers it
  await server.send('relay privacy true');
  await waitUntil(page, (O) => O.engine2d.privacyMode && O.companion.privacyPaused, null, 'privacy on');
  await server.send('broadcast privacy "yes"');
  await waitUntil(page, (O) => !O.engine2d.privacyMode && !O.companion.privacyPaused, null, 'privacy off');

  // game: the headset follows the game under the "auto" rule
  await server.send('relay game {"active":true,"name":"Game"}');
  await waitUntil(page, (O) => O.gameActive && O.engine2d.headphonesOn, null, 'the headset on');
  await server.send('relay game [1]');
  await waitUntil(page, (O) => !O.gameActive && !O.engine2d.headphonesOn, null, 'the headset off');

  // an agent event: the companion's bubble
  const ev = { source: 'claude', kind: 'status', status: 'working', text: 'Refactoring the parser', autoType: false };
  await server.send(`broadcast agentEvent ${JSON.stringify(ev)}`);
  await waitUntil(page, (O, el) => !el.agentBubble.classList.contains('hidden') && el.agentBubble.textContent.includes('Refactoring'),
    null, 'the companion bubble');
  assert.equal(await page.evaluate(() => document.getElementById('agent-bubble').dataset.tone), 'working');
  await saveShot(page, 'obs-source-events');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('after the program restarts the page reconnects and takes the new state', async () => {
  const page = await openSource();
  assert.equal((await drawn(page)).pet, 'patches');
  await server.restart({ settings: { ...USER, catBreed: 'ragdoll', keyboardLayout: '65' }, cats: [PATCHES] }, { downtimeMs: 500 });
  await waitUntil(page, (O) => O.engine2d.appearanceId === 'ragdoll' && O.engine2d.layoutId === '65', null,
    'the state of the restarted program', 30000);
  // Events flow again on the new stream.
  await server.send('relay privacy true');
  await waitUntil(page, (O) => O.engine2d.privacyMode, null, 'privacy over the new stream');
  await page.context().close();
  // Back to the user's settings for the next test.
  await server.restart({ settings: USER, cats: [PATCHES] });
});

test('the 3D renderer draws the pet on request, and the sprite character stays 2D', async () => {
  const page = await openSource('?mode=3D-FLAT&breed=ragdoll');
  await waitUntil(page, (O) => O.renderers.threeDActive && O.renderers.state === 'ready', null, 'the 3D renderer', 60000);
  let d = await drawn(page);
  assert.equal(d.canvas2dHidden, true);
  assert.equal(d.canvas3dHidden, false);
  assert.equal(await inPage(page, (O) => O.renderers.engine3d.chromaKeyBg), null);
  await server.send('relay privacy true');
  await waitUntil(page, (O) => O.renderers.engine3d.privacyMode === true, null, '3D privacy');
  await server.send('broadcast input {"kind":"keyDown","vk":70,"scan":33,"repeat":false}');
  await waitUntil(page, (O) => O.renderers.engine3d.privacyMode === true, null, 'still covered');
  await server.send('relay privacy false');
  const px = await drawnPixels(page, [[2, 2], [417, 437]]);
  for (const p of px.points) assert.equal(p[3], 0, `corner ${p}`);
  assert.ok(px.opaqueShare > 0.05, `opaque share ${px.opaqueShare}`);
  await saveShot(page, 'obs-source-3d');
  await page.context().close();

  const sprite = await openSource('?mode=3d&breed=nerimo&headphones=on');
  d = await drawn(sprite);
  assert.equal(d.pet, 'nerimo');
  assert.equal(d.threeD, false);
  assert.equal(d.headphones, false);
  assert.ok(!sprite.requests.includes('/assets/catEngine3d.js'));
  await sprite.context().close();
});
