// The 3D engine without a browser: key routing, pacing, wake and sleep, moods,
// idle acts, peeking, drags, taps, bubbles and particles under virtual time.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from 'three';
import { setupEnv, teardownEnv, makeFakeCanvas, stepFor, contextOptions } from './engine3d_fixture.mjs';
import { MewrixEngine3D, pacingInterval, NEVER } from '../../web/assets/engine3d/engine.js';
import { SpriteTextures, MAX_BUBBLE_TEXTURES } from '../../web/assets/engine3d/sprites.js';

const VK = { A: 65, L: 76, SPACE: 32, ENTER: 13, ESC: 27, BS: 8, TAB: 9, RIGHT: 39, F13: 124, MUL: 106 };

async function makeEngine(opts = {}, env = {}) {
  const { vr, renderer } = await setupEnv(env);
  const engine = new MewrixEngine3D(makeFakeCanvas(), opts);
  engine.setCatSkin({ id: 'black', builtin: true });
  return { engine, vr, renderer };
}

test.afterEach(async () => {
  await teardownEnv();
});

/** Who takes a key: "tail", "L" or "R", read from the engine's state after the press. */
function strike(engine, vk) {
  const before = engine.tailTap.landAt;
  engine.onKeyDown(vk);
  const who = engine.tailTap.landAt !== before ? 'tail' : engine.paws.L.t0 === engine.elapsed && engine.paws.L.down ? 'L' : 'R';
  engine.onKeyUp(vk);
  stepFor(engine, 0.3);
  return who;
}

test('tail-key routing per mode, layout and orientation', async () => {
  const { engine } = await makeEngine();
  const cases = [
    // mode, layout, orientation, vk, expected
    ['smart', '65', 'cat', VK.SPACE, 'tail'],
    ['smart', '65', 'cat', VK.ENTER, 'tail'],
    ['smart', '65', 'cat', VK.ESC, 'tail'], // the board faces the pet: Esc lies on the viewer's right
    ['smart', '65', 'cat', VK.TAB, 'tail'],
    ['smart', '65', 'cat', VK.BS, 'L'], // Backspace lies on the viewer's left
    ['smart', '65', 'viewer', VK.BS, 'tail'],
    ['smart', '65', 'viewer', VK.RIGHT, 'tail'],
    ['smart', '65', 'viewer', VK.ESC, 'L'],
    ['smart', '65', 'cat', VK.A, 'tail'],
    ['smart', '65', 'cat', VK.L, 'L'],
    ['edge', '65', 'cat', VK.SPACE, 'R'], // the space bar's centre lies right of the middle
    ['edge', '65', 'cat', VK.ESC, 'tail'],
    ['off', '65', 'cat', VK.ESC, 'R'],
    ['off', '65', 'cat', VK.SPACE, 'R'],
    ['custom', '65', 'cat', VK.L, 'tail'],
    ['custom', '65', 'cat', VK.SPACE, 'R'],
    ['smart', '108', 'cat', VK.SPACE, 'tail'],
    ['smart', '108', 'cat', VK.ESC, 'tail'],
    ['smart', '108', 'viewer', VK.MUL, 'tail'], // the numeric keypad's right edge
    ['Smart', '108', 'viewer', VK.ESC, 'L'], // mode compared exactly: capitals mean "smart"
  ];
  for (const [mode, layout, orient, vk, want] of cases) {
    engine.setKeyboardConfig(layout, orient);
    engine.setTailKeyConfig(mode, [' L ', 'q', '', 42]);
    engine.lastMouse = NEVER;
    assert.equal(strike(engine, vk), want, `${mode} ${layout} ${orient} vk ${vk}`);
  }
  assert.deepEqual([...engine.tailKeyIdSet], ['l', 'q', '42']);
  engine.dispose();
});

test('tail keys while cross, mousing paws and unknown codes', async () => {
  const { engine } = await makeEngine();
  engine.triggerCrossDemo();
  assert.equal(strike(engine, VK.SPACE), 'R', 'no tail while cross in smart mode');
  engine.setTailKeyConfig('custom', ['space']);
  assert.equal(strike(engine, VK.SPACE), 'tail', 'custom keys go to the tail even while cross');
  engine.setTailKeyConfig('smart', []);
  engine.triggerWakeDemo();
  engine.onMouseDown('left');
  assert.equal(strike(engine, VK.L), 'R', 'a held button: the right paw types');
  engine.onMouseUp('left');

  // A code the board lacks neither wakes nor moves anything.
  engine.triggerSleepDemo();
  stepFor(engine, 1);
  const lastInput = engine.lastInput;
  engine.onKeyDown(VK.F13 + 50);
  assert.equal(engine.asleep, true);
  assert.equal(engine.lastInput, lastInput);
  // A repeat wakes gently (not cross) and strikes nothing.
  engine.onKeyDown(VK.A, true);
  assert.equal(engine.asleep, false);
  assert.equal(engine.isCross, false);
  assert.equal(engine.paws.L.down || engine.paws.R.down, false);
  engine.dispose();
});

test('bursts of four keys raise annoyance; steady fast typing makes the pet cross', async () => {
  const { engine } = await makeEngine();
  for (let i = 0; i < 4; i++) {
    engine.onKeyDown(VK.L);
    engine.onKeyUp(VK.L);
    engine.update(0.04);
  }
  assert.ok(Math.abs(engine.annoy - 0.32) < 0.01, `annoy ${engine.annoy}`);
  engine.annoy = 0;
  engine.lastPoke = NEVER;
  // 10 keys per second, spaced so that no four fall within 0.18 s.
  let becameCross = null;
  for (let t = 0; t < 12 && becameCross === null; t += 0.1) {
    engine.onKeyDown(VK.L);
    engine.onKeyUp(VK.L);
    stepFor(engine, 0.1, 0.05);
    if (engine.isCross) becameCross = engine.elapsed;
  }
  assert.ok(becameCross !== null, 'became cross');
  assert.equal(engine.getStateSummary().mood, '生气飞机耳 💢');
  // Cross lasts at least 3.2 s and until annoyance fell below 0.26.
  stepFor(engine, 3);
  assert.equal(engine.isCross, true);
  stepFor(engine, 8);
  assert.equal(engine.isCross, false);
  engine.dispose();
});

test('mouse moves: thresholds, waking a sleeping pet cross, toy mouse', async () => {
  const { engine } = await makeEngine();
  engine.onGlobalMouseMove(0.5 + 0.002, 0.5);
  assert.equal(engine.lastMouseNX, 0.5, 'below 0.0028 nothing changes, not even the reference');
  engine.triggerSleepDemo();
  stepFor(engine, 2);
  engine.onGlobalMouseMove(0.5 + 0.005, 0.5);
  assert.equal(engine.asleep, true, 'asleep: 0.006 needed');
  engine.onGlobalMouseMove(0.5 + 0.05, 0.5);
  assert.equal(engine.asleep, false);
  assert.equal(engine.isCross, true, 'woken by the mouse: cross');
  assert.ok(engine.annoy >= 0.44);
  engine.onGlobalMouseMove(0.9, 0.9);
  stepFor(engine, 1);
  assert.ok(engine.desk.mouseGroup.position.x > engine.desk.mouseHome.x);
  engine.dispose();
});

test('falls asleep after 28 s (20 s embedded); yawn and doze come first', async () => {
  for (const [embedded, sleepAt, yawnAt, dozeAt] of [[false, 28, 14.5, 20.5], [true, 20, 10, 13.5]]) {
    const { engine } = await makeEngine({ embedded });
    engine.nextIdleAct = 1e9; // only the timed acts
    const seen = [];
    let asleepAt = null;
    for (let i = 0; i < 35 * 60 && asleepAt === null; i++) {
      engine.update(1 / 60);
      const kind = engine.idleAct?.kind;
      if (kind && !seen.some((s) => s[0] === kind)) seen.push([kind, engine.elapsed]);
      if (engine.asleep) asleepAt = engine.elapsed;
    }
    assert.equal(engine.getSleepStatus().sleepAfterSec, sleepAt);
    const timed = seen.filter((s) => s[0] === 'yawn' || s[0] === 'doze');
    assert.deepEqual(timed.map((s) => s[0]), ['yawn', 'doze']);
    assert.ok(Math.abs(timed[0][1] - yawnAt) < 0.05, `yawn at ${timed[0][1]}`);
    assert.ok(Math.abs(timed[1][1] - dozeAt) < 0.05, `doze at ${timed[1][1]}`);
    // The doze (3.5 s) keeps the pet busy; sleep comes at the threshold once nothing runs.
    assert.ok(asleepAt >= sleepAt && asleepAt < sleepAt + 0.1, `asleep at ${asleepAt}`);
    stepFor(engine, 4);
    assert.equal(engine.getStateSummary().mood, '打瞌睡 Zzz');
    assert.ok(engine.fxList.some((f) => f.kind === 'z'));
    assert.equal(engine.rig.eyes[0].closed.visible, true);
    engine.dispose();
    await teardownEnv();
  }
});

test('the night shortens the yawn and doze thresholds', async () => {
  const { engine } = await makeEngine({}, { hour: 23 });
  engine.nextIdleAct = 1e9;
  let yawnAt = null;
  for (let i = 0; i < 13 * 60 && yawnAt === null; i++) {
    engine.update(1 / 60);
    if (engine.idleAct?.kind === 'yawn') yawnAt = engine.elapsed;
  }
  assert.ok(Math.abs(yawnAt - 11.5) < 0.05, `yawn at ${yawnAt}`);
  engine.dispose();
});

test('the sleep timer does not run out while busy', async () => {
  const { engine } = await makeEngine();
  engine.nextIdleAct = 1e9;
  engine.yawnDoneThisIdle = true;
  engine.dozeDoneThisIdle = true;
  engine.lastInput = -40;
  for (const busy of [
    () => engine.setDragging(true),
    () => engine.setPeekEdge('left'),
    () => engine.triggerChinScratchDemo(5000),
  ]) {
    busy();
    engine.lastInput = engine.elapsed - 40; // any act that woke it: pretend long idle again
    stepFor(engine, 0.5);
    assert.equal(engine.asleep, false);
    engine.setDragging(false);
    engine.setPeekEdge('none');
    engine.chinUntil = NEVER;
    stepFor(engine, 0.5);
  }
  engine.lastInput = engine.elapsed - 40;
  stepFor(engine, 0.1);
  assert.equal(engine.asleep, true);
  engine.dispose();
});

test('chin scratch hearts, a hearty pet is followed by kneading', async () => {
  const { engine } = await makeEngine();
  engine.triggerChinScratchDemo(2800);
  stepFor(engine, 1);
  assert.ok(engine.fxList.some((f) => f.kind === 'heart'));
  assert.equal(engine.getStateSummary().mood, '挠下巴超享受 💛');
  assert.equal(engine.eyeState, 'happy');
  stepFor(engine, 3);
  engine.onWindowCursor(0.2, 0.3, true);
  engine.onWindowCursor(0.25, 0.3, true);
  assert.equal(engine.petting, true);
  stepFor(engine, 0.5);
  assert.equal(engine.petting, false);
  let knead = null;
  for (let i = 0; i < 7 * 60 && !knead; i++) {
    engine.update(1 / 60);
    if (engine.idleAct?.kind === 'knead') knead = engine.elapsed - engine.petEndedAt;
  }
  assert.ok(knead >= 1.2 && knead <= 6, `knead after ${knead}`);
  assert.equal(engine.idleAct.side, 1);
  engine.dispose();
});

test('boop: crossed eyes and a sneeze at 0.3 s; nothing under privacy', async () => {
  const { engine } = await makeEngine();
  engine.triggerBoopDemo();
  stepFor(engine, 0.2);
  assert.ok(engine.boopCrossEye > 0.5);
  assert.equal(engine.fxList.filter((f) => f.kind === 'sneeze').length, 0);
  stepFor(engine, 0.15);
  assert.equal(engine.fxList.filter((f) => f.kind === 'sneeze').length, 3);
  stepFor(engine, 0.5);
  assert.equal(engine.boopCrossEye, 0);
  engine.setPrivacyMode(true);
  const started = engine.boopStartAt;
  stepFor(engine, 0.1);
  engine.triggerBoopDemo();
  assert.equal(engine.boopStartAt, started);
  engine.dispose();
});

test('tail pokes: the third within 6 s makes the pet cross', async () => {
  const { engine } = await makeEngine();
  engine.triggerTailPokeDemo();
  stepFor(engine, 7);
  engine.triggerTailPokeDemo();
  stepFor(engine, 0.5);
  assert.equal(engine.getStateSummary().mood, '被戳尾巴警惕 ⚡');
  engine.triggerTailPokeDemo();
  assert.equal(engine.isCross, false, 'two pokes 7 s apart do not count');
  engine.triggerTailPokeDemo();
  assert.equal(engine.isCross, true);
  assert.deepEqual(engine.tailPokeTimes, []);
  // While cross the tail thumps and slams, with a bang.
  let bang = false;
  for (let i = 0; i < 120 && !bang; i++) {
    engine.update(1 / 60);
    bang = engine.fxList.some((f) => f.kind === 'bang');
  }
  assert.ok(bang);
  assert.equal(engine.angerSprite.visible, true);
  engine.dispose();
});

test('tail pat demo taps Enter and lets go 180 ms later', async () => {
  const { engine, vr } = await makeEngine();
  engine.triggerTailPatDemo();
  assert.equal(engine.tailTap.keyId, 'enter');
  assert.equal(engine.desk.getKeyById('enter').down, true);
  assert.equal(engine.popups.at(-1).keyId, 'enter');
  vr.advance(200);
  assert.equal(engine.tailTap.down, false);
  assert.equal(engine.desk.getKeyById('enter').down, false);
  stepFor(engine, 0.1);
  assert.ok(engine.tailTap.reach > 0.5);
  stepFor(engine, 1);
  assert.ok(engine.tailTap.reach < 0.05);
  engine.dispose();
});

test('peeking tilts the figure, hides the desk and grips the edge', async () => {
  const { engine } = await makeEngine();
  engine.setPeekEdge('right');
  stepFor(engine, 3);
  assert.ok(Math.abs(engine.catRoot.rotation.z - 1.28) < 0.02);
  assert.equal(engine.desk.deskGroup.visible, false);
  assert.equal(engine.rig.hindPaws[0].visible, false);
  assert.equal(engine.tail.fill.mesh.visible, false);
  assert.equal(engine.rig.catShadow.visible, false);
  assert.equal(engine.getStateSummary().mood, '右侧贴边偷看 👀');
  assert.equal(engine.getPeekEdge(), 'right');
  assert.equal(engine.spawnKeyPopup('a', 'A'), null, 'no bubbles while peeking');
  engine.setPeekPreview('left');
  assert.equal(engine.getStateSummary().mood, '松手贴左边偷看 👀');
  engine.setPeekEdge('nowhere');
  assert.equal(engine.getPeekEdge(), 'none');
  stepFor(engine, 3);
  assert.equal(engine.desk.deskGroup.visible, true);
  engine.dispose();
});

test('drag lifts by the scruff and lands with dust', async () => {
  const { engine } = await makeEngine();
  engine.setDragging(true, 5);
  assert.equal(engine.scruffDragVelX, 2.8);
  stepFor(engine, 1);
  assert.equal(engine.getStateSummary().mood, '被拎起后颈皮 🫳');
  assert.ok(engine.catRoot.position.y > 0.05);
  engine.updateDragVelocity(-1);
  engine.setDragging(false);
  assert.equal(engine.fxList.filter((f) => f.kind === 'dust').length, 2);
  engine.triggerScruffDemo(500);
  stepFor(engine, 0.6);
  assert.ok(engine.fxList.some((f) => f.kind === 'dust'));
  engine.dispose();
});

test('hit zones and taps; a nose tap under privacy starts nothing', async () => {
  const { engine } = await makeEngine();
  stepFor(engine, 0.5);
  const markers = engine.getHitZoneScreenMarkers();
  assert.deepEqual(markers.map((m) => m.zone), ['head', 'nose', 'chin', 'tail']);
  const at = Object.fromEntries(markers.map((m) => [m.zone, m]));
  for (const zone of ['head', 'nose', 'chin', 'tail']) {
    assert.equal(engine.hitTestCatZoneAtClientPoint(at[zone].x, at[zone].y), zone, zone);
  }
  assert.equal(engine.hitTestCatZoneAtClientPoint(5, 5), null);
  // The tail moves (curled in sleep): its new place is hit, not the old one.
  engine.triggerSleepDemo();
  stepFor(engine, 4);
  const curled = engine.getHitZoneScreenMarkers().find((m) => m.zone === 'tail');
  assert.ok(Math.hypot(curled.x - at.tail.x, curled.y - at.tail.y) > 20);
  assert.equal(engine.hitTestCatZoneAtClientPoint(curled.x, curled.y), 'tail');
  engine.triggerWakeDemo();
  stepFor(engine, 3);
  engine.setPrivacyMode(true);
  assert.equal(engine.onCatTapAtClientPoint(at.nose.x, at.nose.y), 'nose');
  assert.equal(engine.boopAmt, 0);
  assert.ok(engine.boopUntil < engine.elapsed);
  engine.setPrivacyMode(false);
  assert.equal(engine.onCatTapAtClientPoint(at.nose.x, at.nose.y), 'nose');
  assert.ok(engine.boopUntil > engine.elapsed);
  const tiny = new MewrixEngine3D(makeFakeCanvas(3, 3));
  assert.equal(tiny.hitTestCatZoneAtClientPoint(1, 1), null);
  assert.deepEqual(tiny.getHitZoneScreenMarkers(), []);
  assert.equal(tiny.onPointerMove(1, 1, true, true), false);
  tiny.dispose();
  engine.dispose();
});

test('settings: fps cap, render scale, chroma key, collar, headset, privacy', async () => {
  const { engine, renderer } = await makeEngine();
  const cases = [[30, 30], [60, 60], [45, 0], ['30', 0]];
  for (const [cap, want] of cases) {
    engine.setFpsCap(cap);
    assert.equal(engine.fpsCap, want);
  }
  for (const [s, want] of [[5, 2], [0, 0.2], [1.3, 1.3], ['x', 1]]) {
    engine.setRenderScale(s);
    assert.equal(engine.renderScale, want);
  }
  engine.setChromaKeyBg('  #00ff00 ');
  assert.equal(engine.chromaKeyBg, '#00ff00');
  assert.equal(renderer.calls.clear.at(-1)[1], 1);
  assert.equal(engine.rig.catShadow.visible, false);
  assert.ok(engine.desk.floorShadows.every((m) => !m.visible));
  engine.setChromaKeyBg('   ');
  assert.equal(engine.chromaKeyBg, null);
  assert.ok(engine.desk.floorShadows.every((m) => m.visible));
  engine.setCollar('blue');
  assert.equal(engine.rig.collar.group.visible, true);
  assert.equal(engine.basics.collar.color.getHexString(), '3d7cc9');
  engine.setCollar('sparkly');
  assert.equal(engine.basics.collar.color.getHexString(), '3d7cc9');
  const collarBefore = engine.rig.collar.group;
  engine.setCatSkin({ id: 'chubby', furColor: '#ffffff', bodyChubbiness: 1.25, headWidth: 1.3 });
  assert.notEqual(engine.rig.collar.group, collarBefore, 'a new body gets a collar of its neck');
  assert.equal(engine.rig.collar.group.visible, true);
  engine.setCollar('none');
  assert.equal(engine.rig.collar.group.visible, false);
  engine.setHeadphones(true);
  stepFor(engine, 1);
  assert.equal(engine.rig.headset.group.visible, true);
  engine.onKeyDown(VK.L);
  engine.setPrivacyMode(true);
  assert.equal(engine.desk.getKeyById('l').down, false);
  assert.equal(engine.paws.L.keyId, null);
  stepFor(engine, 1);
  assert.ok(engine.desk.privacyPlate.visible);
  assert.equal(engine.getStateSummary().mood, '隐私防偷窥 🙈');
  engine.onKeyDown(VK.A);
  assert.equal(engine.desk.getKeyById('a').down, false);
  const summary = engine.getStateSummary();
  assert.deepEqual(Object.keys(summary), ['mood', 'activeIdle', 'peekEdge', 'orbitAz', 'orbitEl', 'collar', 'style']);
  engine.addOrbitDelta(400, -100);
  assert.deepEqual([engine.getStateSummary().orbitAz, engine.getStateSummary().orbitEl], [165, 6]);
  engine.resetOrbit();
  assert.deepEqual([engine.getStateSummary().orbitAz, engine.getStateSummary().orbitEl], [0, 25]);
  engine.dispose();
});

test('key bubbles: at most five, six characters, held and released life', async () => {
  const { engine } = await makeEngine();
  const ids = ['q', 'w', 'e', 'r', 't', 'y'];
  for (const id of ids) engine.spawnKeyPopup(id, id.toUpperCase());
  assert.equal(engine.popups.length, 5);
  assert.equal(engine.popups[0].keyId, 'w');
  const long = engine.spawnKeyPopup('a', 'ABCDEFGHI');
  assert.ok(engine.textures.keys().includes('pop:ABCDEF'));
  assert.equal(long.baseH, 0.25);
  const one = engine.textures.bubble('Z');
  assert.equal(one.aspect, 114 / 110);
  engine.sprites.clearPopups();
  // Held: stays up to 1.2 s. Released: fades over 0.18..0.55 s after the release.
  const held = engine.spawnKeyPopup('q', 'Q');
  stepFor(engine, 1.1);
  assert.equal(engine.popups.length, 1);
  assert.equal(held.sprite.material.opacity, 1);
  stepFor(engine, 0.15);
  assert.equal(engine.popups.length, 0);
  const rel = engine.spawnKeyPopup('q', 'Q');
  stepFor(engine, 0.1);
  engine.sprites.releaseKey('q', engine.elapsed);
  stepFor(engine, 0.3);
  assert.ok(rel.sprite.material.opacity < 1 && rel.sprite.material.opacity > 0);
  stepFor(engine, 0.3);
  assert.equal(engine.popups.length, 0);
  engine.showKeyBubbles = false;
  engine.onKeyDown(VK.L);
  assert.equal(engine.popups.length, 0);
  engine.dispose();
});

test('particles live for their duration; "z" alone keeps the loop idle', async () => {
  const { engine } = await makeEngine();
  const p = { x: 0, y: 1, z: 0 };
  const v = { x: 0, y: 1, z: 0 };
  engine.spawnFx('z', p, v, 0.2, 0.5);
  assert.equal(engine.sprites.hasLiveFx(), false);
  engine.spawnFx('sparkle', p, v, 0.2, 0.25);
  assert.equal(engine.sprites.hasLiveFx(), true);
  stepFor(engine, 0.26);
  assert.deepEqual(engine.fxList.map((f) => f.kind), ['z']);
  stepFor(engine, 0.25);
  assert.equal(engine.fxList.length, 0);
  engine.dispose();
});

test('texture cache evicts the bubble texture used longest ago and keeps the others', async () => {
  await setupEnv();
  const textures = new SpriteTextures();
  textures.fx('heart');
  textures.fx('z');
  for (let i = 0; textures.count() < MAX_BUBBLE_TEXTURES; i++) textures.bubble('k' + i);
  assert.equal(textures.count(), 48);
  textures.bubble('new');
  const keys = textures.keys();
  assert.equal(keys.length, 48);
  assert.ok(keys.includes('fx:heart') && keys.includes('fx:z') && keys.includes('pop:new'));
  assert.ok(!keys.includes('pop:k0') && keys.includes('pop:k1'));
  // A label typed again is kept (its bubble may still be shown): the next one goes.
  const shown = textures.bubble('k1').texture;
  let freed = 0;
  shown.addEventListener('dispose', () => freed++);
  textures.bubble('newer');
  assert.ok(textures.keys().includes('pop:k1') && !textures.keys().includes('pop:k2'));
  assert.equal(textures.bubble('k1').texture, shown);
  assert.equal(freed, 0);
  textures.dispose();
  assert.equal(textures.count(), 0);
});

// What the GL does with a drawn texture: three.js calls its onUpdate once it has handed the pixels over.
const upload = (t) => t.onUpdate?.(t);

test('drawn textures: each renderer its own, their canvases drawn in memory and let go once uploaded on a software GL only', async () => {
  for (const softwareGl of [false, true]) {
    const { engine } = await makeEngine({ softwareGl });
    engine.spawnKeyPopup('a', 'A');
    engine.spawnKeyPopup('b', 'WWWWW');
    // Every 2D context the renderer asked for (the atlas, the bubbles, the probe measuring their text).
    assert.ok(contextOptions.length >= 4);
    const inMemory = contextOptions.map((o) => o?.willReadFrequently === true);
    assert.deepEqual(inMemory, contextOptions.map(() => softwareGl), `${softwareGl ? 'software GL' : 'GPU'}: in memory`);
    const first = [...engine.drawn.live].filter((t) => t.isCanvasTexture);
    assert.ok(first.includes(engine.desk.atlas.texture) && first.includes(engine.textures.bubble('A').texture));
    const sizes = first.map((t) => [t.image.width, t.image.height]);
    assert.ok(sizes.every(([w, h]) => w > 0 && h > 0));
    first.forEach(upload);
    assert.deepEqual(first.map((t) => [t.image.width, t.image.height]), softwareGl ? sizes.map(() => [0, 0]) : sizes);

    // A renderer made after this one lost its context draws its own pictures.
    engine.renderer.forceContextLoss();
    const { engine: next } = await makeEngine({ softwareGl });
    next.spawnKeyPopup('a', 'A');
    const fresh = [...next.drawn.live].filter((t) => t.isCanvasTexture);
    assert.ok(fresh.every((t) => !first.includes(t)), 'nothing of the lost renderer reused');
    assert.ok(fresh.every((t) => t.image.width > 0 && t.image.height > 0), 'every canvas drawn');
    engine.dispose();
    assert.deepEqual([...next.drawn.live].filter((t) => t.isCanvasTexture), fresh, 'freeing the old renderer leaves the new one\'s textures');

    // A restored context is given every picture again, drawn anew.
    fresh.forEach(upload);
    const versions = fresh.map((t) => t.version);
    next.canvas.listeners.get('webglcontextrestored')();
    assert.ok(fresh.every((t, i) => t.image.width > 0 && t.version > versions[i]) || !softwareGl);
    next.dispose();
    assert.equal(next.drawn.live.size, 0);
    await teardownEnv();
  }
});

test('pacing tiers and the frame loop under the virtual clock', async () => {
  const intervals = [
    // tier, capped, software GL, ms
    ['action', false, false, 16.67], ['action', true, false, 33.33], ['idle', false, false, 55], ['sleep', false, false, 85],
    ['action', false, true, 33.33], ['action', true, true, 33.33], ['ambient', false, true, 66], ['idle', false, true, 100],
    ['sleep', false, true, 250],
  ];
  for (const [tier, capped, soft, ms] of intervals) assert.equal(pacingInterval(tier, capped, soft), ms, `${tier} ${capped} ${soft}`);
  const { engine, vr, renderer } = await makeEngine();
  const framesIn = (ms) => {
    const before = renderer.calls.render;
    vr.advance(ms);
    return renderer.calls.render - before;
  };
  engine.start();
  engine.start(); // a pending frame: nothing more
  assert.ok(framesIn(1000) >= 58, 'active: display rate');
  engine.setFpsCap(30);
  const capped = framesIn(1000);
  assert.ok(capped >= 25 && capped <= 31, `capped ${capped}`);
  engine.setFpsCap(0);
  engine.cursorActiveAt = NEVER;
  engine.nextIdleAct = 1e9;
  engine.yawnDoneThisIdle = engine.dozeDoneThisIdle = true;
  vr.advance(3100); // past the 3 s after the last input
  const idle = framesIn(2000);
  assert.ok(idle >= 30 && idle <= 41, `idle ${idle}`);
  let deep = 0;
  engine.onDeepSleep = () => deep++;
  engine.triggerSleepDemo();
  engine.wakeRendering();
  vr.advance(15000);
  assert.equal(deep, 1);
  const asleep = framesIn(3400);
  assert.ok(asleep >= 34 && asleep <= 43, `deep sleep ${asleep}`);
  // An input cuts an idle wait short.
  const t = renderer.calls.render;
  engine.onMouseDown('left');
  vr.advance(17);
  assert.ok(renderer.calls.render > t);
  engine.stop();
  assert.equal(framesIn(500), 0);
  engine.dispose();
  engine.dispose();
  assert.equal(engine.isContextLost(), true);
  engine.start();
  assert.equal(framesIn(500), 0);
  assert.equal(renderer.calls.lost, true);
});

// Frames a second in each state of the pet, and the tier the loop names: with a
// GPU the pet's own motions keep the display's rate and rest and sleep their
// paces; on a software GL they come at the slower paces.
test('paces at rest, in idle acts and asleep, with a GPU and on a software GL', async () => {
  const quiet = (engine) => {
    engine.cursorActiveAt = NEVER;
    engine.nextIdleAct = 1e9;
    engine.yawnDoneThisIdle = engine.dozeDoneThisIdle = true;
    engine.lastInput = engine.elapsed - 5;
  };
  const states = {
    rest: (engine) => quiet(engine),
    act: (engine) => {
      quiet(engine);
      engine.startIdleVignette('stretch', 60000);
      engine.lastInput = engine.elapsed - 5;
    },
    asleep: (engine) => {
      engine.triggerSleepDemo();
      engine.wakeRendering();
    },
  };
  const cases = [
    // software GL, state, tier, frames a second (low, high)
    [false, 'rest', 'idle', 16, 21], [false, 'act', 'action', 55, 61], [false, 'asleep', 'sleep', 10, 12.5],
    [true, 'rest', 'idle', 8.5, 10.5], [true, 'act', 'ambient', 13, 16], [true, 'asleep', 'sleep', 3.5, 4.2],
  ];
  for (const [softwareGl, state, tier, low, high] of cases) {
    const { engine, vr, renderer } = await makeEngine({ softwareGl });
    const tiers = [];
    engine.onFrameTiming = (t) => tiers.push(t);
    engine.start();
    vr.advance(500);
    states[state](engine);
    vr.advance(state === 'asleep' ? 15000 : 1000);
    tiers.length = 0;
    const before = renderer.calls.render;
    vr.advance(8000);
    const fps = (renderer.calls.render - before) / 8;
    const what = `${softwareGl ? 'software GL' : 'GPU'} ${state}`;
    assert.ok(fps >= low && fps <= high, `${what}: ${fps} frames a second`);
    assert.deepEqual([...new Set(tiers)], [tier], what);
    engine.dispose();
    await teardownEnv();
  }
});

// On a software GL the display's rate is out of reach: input is answered at 30
// frames a second, and what follows it (bubbles fading, the pet settling) goes
// on at the ambient pace once the input stops. With a GPU both keep the display's rate.
test('typing and what follows it, with a GPU and on a software GL', async () => {
  const cases = [
    // software GL, typing (fps low, high), settling tier, settling (fps low, high)
    [false, 55, 61, 'action', 55, 61],
    [true, 27, 31, 'ambient', 13, 16],
  ];
  for (const [softwareGl, typeLow, typeHigh, settleTier, settleLow, settleHigh] of cases) {
    const { engine, vr, renderer } = await makeEngine({ softwareGl });
    const what = softwareGl ? 'software GL' : 'GPU';
    engine.nextIdleAct = 1e9;
    engine.start();
    vr.advance(500);
    engine.cursorActiveAt = NEVER;
    let before = renderer.calls.render;
    for (let i = 0; i < 30; i++) {
      engine.onKeyDown(VK.A);
      vr.advance(25);
      engine.onKeyUp(VK.A);
      vr.advance(75);
    }
    const typing = (renderer.calls.render - before) / 3;
    assert.ok(typing >= typeLow && typing <= typeHigh, `${what} typing: ${typing} frames a second`);
    vr.advance(700);
    const tiers = [];
    engine.onFrameTiming = (t) => tiers.push(t);
    before = renderer.calls.render;
    vr.advance(2000);
    const settling = (renderer.calls.render - before) / 2;
    assert.ok(engine.elapsed - engine.lastInput < 3, 'still following the input');
    assert.ok(settling >= settleLow && settling <= settleHigh, `${what} settling: ${settling} frames a second`);
    assert.deepEqual([...new Set(tiers)], [settleTier], what);
    engine.dispose();
    await teardownEnv();
  }
});

// The pet's clock follows the frames' time at every pace, so that the slow paces
// do not slow the pet down: it falls asleep 28 s after the last input either way.
test('the pet falls asleep on time at the slow paces too', async () => {
  for (const softwareGl of [false, true]) {
    const { engine, vr } = await makeEngine({ softwareGl });
    engine.start();
    engine.nextIdleAct = 1e9;
    engine.yawnDoneThisIdle = engine.dozeDoneThisIdle = true;
    engine.cursorActiveAt = NEVER;
    const from = vr.now;
    const last = engine.elapsed;
    vr.advance(26000);
    assert.equal(engine.asleep, false, 'awake before the limit');
    vr.advance(3500);
    assert.equal(engine.asleep, true, `asleep ${(vr.now - from) / 1000} s on, clock at ${engine.elapsed - last}`);
    engine.dispose();
    await teardownEnv();
  }
});

// A paced frame is drawn by its timer, in a task of its own, and sent to GL at
// once: in an animation frame the web engine would draw it and show it in one
// task, and the frame would wait for the display's refresh on top of its timer.
// A hidden page's frame, or one whose window is off the screen (a window manager
// unmapped it), waits for an animation frame, which the browser holds back until
// the page is shown. On the screen, the timers' frames ask for no animation frame.
test('paced frames are drawn by their timers, a hidden or unmapped page\'s in animation frames', async () => {
  const { installRuntime } = await import('../../web/assets/catEngine.js');
  const cases = [
    // software GL, page, frames drawn in the 2 s (low), of them in animation frames, flushed
    [true, 'visible', 18, 'none', true],
    [true, 'hidden', 18, 'all', false],
    [false, 'visible', 34, 'none', true],
    [true, 'unmapped', 0, 'all', false],
  ];
  const before = globalThis.document;
  try {
    for (const [softwareGl, page, low, inFrames, flushed] of cases) {
      const what = `${softwareGl ? 'software GL' : 'GPU'}, ${page}`;
      globalThis.document = { visibilityState: page === 'hidden' ? 'hidden' : 'visible' };
      const { engine, vr, renderer } = await makeEngine({ softwareGl });
      let framed = 0;
      const renderFrame = engine.renderFrame.bind(engine);
      engine.renderFrame = (ts) => {
        framed++;
        renderFrame(ts);
      };
      engine.start();
      engine.cursorActiveAt = NEVER;
      engine.nextIdleAct = 1e9;
      engine.yawnDoneThisIdle = engine.dozeDoneThisIdle = true;
      vr.advance(3500); // past the 3 s after the last input: the idle pace
      if (page === 'unmapped') {
        installRuntime({ ...vr.impl, requestFrame: () => 0, cancelFrame: () => {} });
        engine.setOnScreen(false);
      }
      vr.advance(200);
      framed = 0;
      const { render, flushes } = renderer.calls;
      const asked = vr.stats.frameCallbacks;
      vr.advance(2000);
      const frames = renderer.calls.render - render;
      if (page === 'visible') assert.equal(vr.stats.frameCallbacks - asked, 0, `${what}: animation frames asked for`);
      assert.ok(frames >= low && (low > 0 || frames === 0), `${what}: ${frames} frames`);
      assert.equal(framed, inFrames === 'all' ? frames : 0, `${what}: frames drawn in animation frames`);
      assert.equal(renderer.calls.flushes - flushes, flushed ? frames : 0, `${what}: frames sent to GL at once`);
      engine.dispose();
      await teardownEnv();
    }
  } finally {
    if (before === undefined) delete globalThis.document;
    else globalThis.document = before;
  }
});

// On a software GL a paced frame's drawing holds the page's thread for
// milliseconds: it comes in a task after the frame's step, so that an input that
// came during the step waits for the step only, and the drawing shows it (its
// bubble as aged by no time yet). With a GPU the frame stays one task.
test('on a software GL a paced frame is drawn in a task after its step, with the input that came meanwhile', async () => {
  for (const softwareGl of [true, false]) {
    const what = softwareGl ? 'software GL' : 'GPU';
    const { engine, vr } = await makeEngine({ softwareGl });
    engine.start();
    engine.cursorActiveAt = NEVER;
    engine.nextIdleAct = 1e9;
    engine.yawnDoneThisIdle = engine.dozeDoneThisIdle = true;
    vr.advance(3500); // the idle pace: frames drawn by their timers
    const order = [];
    let bubble = null;
    let stopAfterStep = false;
    const update = engine.update.bind(engine);
    engine.update = (dt) => {
      update(dt);
      order.push('step');
      if (stopAfterStep) {
        stopAfterStep = false;
        engine.stop();
      }
      if (order.length === 1) {
        vr.impl.setTimer(() => {
          order.push('key');
          engine.onKeyDown(VK.A);
        }, 0);
      }
    };
    const render = engine.renderer.render.bind(engine.renderer);
    engine.renderer.render = (scene, camera) => {
      order.push('draw');
      const p = engine.sprites.popups[0];
      if (p && !bubble) bubble = { scale: p.sprite.scale.x / p.baseW, opacity: p.sprite.material.opacity };
      render(scene, camera);
    };
    for (let i = 0; i < 100 && order.length < 3; i++) vr.advance(5);
    assert.deepEqual(order.slice(0, 3), softwareGl ? ['step', 'key', 'draw'] : ['step', 'draw', 'key'], what);
    if (softwareGl) assert.deepEqual(bubble, { scale: 0.72, opacity: 1 }, `${what}: the bubble drawn before any step`);
    // A loop stopped after a frame's step does not draw that frame on a software GL.
    const count = (kind) => order.filter((o) => o === kind).length;
    vr.advance(100);
    assert.equal(count('draw'), count('step'), `${what}: a drawing for every step`);
    stopAfterStep = true;
    for (let i = 0; i < 100 && stopAfterStep; i++) vr.advance(5);
    vr.advance(100);
    assert.equal(count('step') - count('draw'), softwareGl ? 1 : 0, `${what}: steps not drawn after the stop`);
    engine.dispose();
    await teardownEnv();
  }
});

// A web engine runs a due frame ahead of its other tasks. On a busy machine each
// frame takes longer than a refresh, so the next one is always due when one
// ends: an input event waiting among the other tasks must still be handled after
// at most the frame in progress.
test('an input is handled after at most the frame in progress, on a busy machine', async () => {
  await setupEnv();
  const { installRuntime } = await import('../../web/assets/catEngine.js');
  const REFRESH = 1000 / 60;
  const FRAME_COST = 30;
  let now = 0;
  let nextId = 1;
  const frames = new Map();
  const tasks = new Map();
  installRuntime({
    now: () => now,
    requestFrame: (cb) => { frames.set(nextId, cb); return nextId++; },
    cancelFrame: (id) => frames.delete(id),
    setTimer: (fn, ms) => { tasks.set(nextId, { at: now + Math.max(0, ms), fn }); return nextId++; },
    clearTimer: (id) => tasks.delete(id),
  });
  let refreshAt = REFRESH;
  // One turn of the event loop: the frames if a refresh is due, else the earliest due task.
  const turn = () => {
    if (frames.size && now >= refreshAt) {
      const due = [...frames.values()];
      frames.clear();
      for (const cb of due) cb(now);
      // The next refresh comes while this frame's work goes on.
      while (refreshAt <= now) refreshAt += REFRESH;
      now += FRAME_COST;
      return 'frame';
    }
    const [id, t] = [...tasks.entries()].sort((a, b) => a[1].at - b[1].at || a[0] - b[0])[0] ?? [];
    if (t && t.at <= now) {
      tasks.delete(id);
      t.fn();
      return 'task';
    }
    now = Math.min(frames.size ? refreshAt : Infinity, t ? t.at : Infinity);
    return 'wait';
  };
  const engine = new MewrixEngine3D(makeFakeCanvas());
  engine.setCatSkin({ id: 'black', builtin: true });
  engine.start();
  engine.onKeyDown(65);
  for (let i = 0; i < 40; i++) turn();
  // Keys arrive while frames run; count the frames between each arrival and its handling.
  const waits = [];
  for (let k = 0; k < 5; k++) {
    let handled = false;
    let framesSince = 0;
    tasks.set(nextId++, { at: now, fn: () => { handled = true; engine.onKeyDown(70 + k); } });
    for (let i = 0; i < 2000 && !handled; i++) if (turn() === 'frame') framesSince++;
    assert.ok(handled, `key ${k} handled`);
    waits.push(framesSince);
    for (let i = 0; i < 7; i++) turn();
  }
  assert.ok(waits.every((n) => n <= 1), `frames ahead of each key: ${waits}`);
  engine.dispose();
});

test('the picture on a software GL: no multisampling, fewer pixels than screen pixels, fewer label samples from an atlas of half the size, one program for translucent unlit materials, limbs in one drawing, rounded parts divided less finely, closed parts drawn from the front only', async () => {
  const { setRendererFactory } = await import('../../web/assets/engine3d/renderer.js');
  const { makeFakeRenderer } = await import('./engine3d_fixture.mjs');
  const cases = [
    // software GL, device pixel ratio, antialias, pixel ratio, label anisotropy, label atlas's share of its cells' size
    [false, 2, true, 1.5, 8, 1], [false, 1, true, 1, 8, 1], [true, 2, false, 0.85, 4, 0.5], [true, 1, false, 0.85, 4, 0.5],
  ];
  for (const [softwareGl, dpr, antialias, ratio, anisotropy, atlasShare] of cases) {
    await setupEnv();
    const params = [];
    const ratios = [];
    setRendererFactory((p) => {
      params.push(p);
      return { ...makeFakeRenderer(), setPixelRatio: (r) => ratios.push(r) };
    });
    globalThis.window = { devicePixelRatio: dpr };
    try {
      const engine = new MewrixEngine3D(makeFakeCanvas(), { softwareGl });
      const what = `${softwareGl ? 'software GL' : 'GPU'} at ${dpr}`;
      assert.equal(params[0].antialias, antialias, what);
      assert.deepEqual(ratios, [ratio], what);
      assert.equal(engine.desk.capMat.uniforms.uAtlas.value.anisotropy, anisotropy, what);
      const { atlas } = engine.desk;
      assert.deepEqual([atlas.texture.image.width, atlas.texture.image.height], [atlas.width * atlasShare, atlas.height * atlasShare], what);
      // Textured there, a white map where they show no picture: they share the textured ones' program.
      const translucent = new Set();
      engine.scene.traverse((o) => {
        for (const m of [o.material].flat()) if (m?.isMeshBasicMaterial && m.transparent) translucent.add(m);
      });
      assert.ok(translucent.has(engine.basics.whisker) && translucent.has(engine.desk.leftGlow.material), what);
      assert.equal([...translucent].every((m) => m.map), softwareGl, what);
      // The arms and the tail: tube and caps as meshes of their own with a GPU, one mesh each on a software GL.
      const drawnWith = (material) => {
        let n = 0;
        engine.scene.traverse((o) => { if (o.material === material) n++; });
        return n;
      };
      assert.deepEqual([drawnWith(engine.tailMaterial), ...engine.arms.map((a) => drawnWith(a.material))], softwareGl ? [1, 1, 1] : [2, 3, 3], what);
      // Vertices of the body (segments around, steps up), the ears (around), the
      // eye patches (across) and the paws (around, down).
      const [body, ear, eye, paw] = softwareGl ? [[32, 32], 16, 12, [12, 8]] : [[56, 48], 26, 20, [18, 12]];
      const grid = ([a, b]) => (a + 1) * (b + 1);
      const rig = engine.rig;
      const count = (mesh) => mesh.geometry.attributes.position.count;
      assert.deepEqual(
        [count(rig.bodyMesh), ...rig.ears.map((m) => count(m.mesh)), ...rig.eyes.map((m) => count(m.patch)), rig.pawGeo.attributes.position.count],
        [grid(body), grid([ear, 20]), grid([ear, 20]), grid([eye, eye]), grid([eye, eye]), grid(paw)], what);
      // The body and the paws are closed: on a software GL their back faces are
      // culled; ears, arms and tail show both sides everywhere.
      const sides = [rig.bodyMaterial, rig.pawMaterial, rig.ears[0].mesh.material, engine.tailMaterial, engine.arms[0].material].map((m) => m.side);
      const closed = softwareGl ? THREE.FrontSide : THREE.DoubleSide;
      assert.deepEqual(sides, [closed, closed, THREE.DoubleSide, THREE.DoubleSide, THREE.DoubleSide], what);
      engine.dispose();
    } finally {
      delete globalThis.window;
      await teardownEnv();
    }
  }
});

// On a software GL the first drawing of each material is a long pause; before
// the pet is first shown it is drawn one material per step, a bubble and every
// particle kind included, and left as it was.
test('the first drawing is done ahead, a material per step, on a software GL only', async () => {
  for (const softwareGl of [false, true]) {
    const { engine, renderer } = await makeEngine({ softwareGl });
    const drawn = [];
    renderer.render = (scene) => {
      const materials = new Set();
      scene.traverseVisible((o) => {
        if (o.isMesh || o.isSprite || o.isLine || o.isPoints) for (const m of [o.material].flat()) if (m.visible) materials.add(m);
      });
      drawn.push(materials);
    };
    const visible = new Map();
    engine.scene.traverse((o) => visible.set(o, o.visible));
    const all = new Set();
    engine.scene.traverseVisible((o) => { if (o.isMesh || o.isSprite || o.isLine || o.isPoints) for (const m of [o.material].flat()) all.add(m); });
    const materialShown = new Map([...all].map((m) => [m, m.visible]));
    let steps = 0;
    for (const warming = engine.warmUp(); !warming.next().done;) {
      steps++;
      assert.equal(drawn.length, steps, 'one drawing per step');
    }
    if (!softwareGl) {
      assert.equal(steps, 0, 'nothing to do with a GPU');
      engine.dispose();
      await teardownEnv();
      continue;
    }
    assert.ok(drawn.every((m) => m.size === 1), 'one material a step');
    const warmed = new Set(drawn.map((m) => [...m][0]));
    for (const m of all) assert.ok(warmed.has(m), `${m.type} ${m.name} drawn`);
    // Hidden at the start but shown while the pet is in use: its blinks, squint and anger mark.
    for (const [what, m] of [['lids', engine.basics.lid], ['squint', engine.basics.squint], ['anger mark', engine.angerSprite.material]]) {
      assert.ok(warmed.has(m), `the ${what} drawn`);
    }
    const sprites = [...warmed].filter((m) => m.isSpriteMaterial).map((m) => m.map);
    for (const kind of ['sparkle', 'heart', 'z']) assert.ok(sprites.includes(engine.textures.fx(kind)), `a ${kind} drawn`);
    assert.ok(sprites.includes(engine.textures.bubble('A').texture), 'a key bubble drawn');
    const after = new Map();
    engine.scene.traverse((o) => after.set(o, o.visible));
    assert.deepEqual([...after], [...visible], 'every object as shown before');
    for (const [m, v] of materialShown) assert.equal(m.visible, v, 'every material as before');
    assert.equal(engine.popups.length + engine.fxList.length, 0, 'no bubble or particle left');
    engine.dispose();
    await teardownEnv();
  }
});

test('a frame that throws is reported once and the loop goes on', async () => {
  const { engine, vr, renderer } = await makeEngine();
  const update = engine.update.bind(engine);
  let failing = true;
  engine.update = (dt) => {
    if (failing) throw new Error('broken pose');
    update(dt);
  };
  const errors = [];
  const real = console.error;
  console.error = (...args) => errors.push(args.map(String).join(' '));
  try {
    engine.start();
    vr.advance(500);
  } finally {
    console.error = real;
  }
  assert.equal(renderer.calls.render, 0, 'no broken frame is drawn');
  assert.equal(errors.length, 1, errors.join('\n'));
  assert.match(errors[0], /MewrixEngine3D: a frame failed .*broken pose/);
  failing = false;
  vr.advance(500);
  assert.ok(renderer.calls.render >= 25, `frames after the fault: ${renderer.calls.render}`);
  engine.dispose();
});

test('look changes: every built-in pet and a custom one', async () => {
  const { engine } = await makeEngine();
  const ids = ['black', 'ragdoll', 'orange-tabby', 'calico', 'tuxedo', 'siamese', 'nerimo'];
  for (const id of ids) {
    engine.setCatSkin({ id, builtin: true });
    stepFor(engine, 0.1);
    assert.equal(engine.currentPalette.id, id);
  }
  engine.setCatSkin({ id: 'c', furColor: '#333333', mouthShape: 'blep', noseShape: 'none', eyebrowStyle: 'worried', pupilShape: 'slit', rightEyeColorTop: '#ff0000' });
  assert.equal(engine.rig.nose.visible, false);
  assert.equal(engine.rig.mouth.visible, false, 'a dark coat has no mouth colour');
  engine.setCatSkin({ id: 'c', furColor: '#eeeeee', mouthShape: 'blep', pupilShape: 'slit', rightEyeColorTop: '#ff0000' });
  assert.equal(engine.rig.tongueTip.visible, true);
  assert.equal(engine.rig.eyes[1].material.uniforms.uEyeTop.value.getHexString(), 'ff0000');
  assert.equal(engine.rig.eyes[0].material.uniforms.uPupilShape.value, 2);
  // Slit pupils widen when curious and narrow when cross.
  stepFor(engine, 1);
  const width = () => engine.rig.eyes[0].material.uniforms.uPupilRad.value.x;
  const calm = width();
  engine.triggerCuriousDemo();
  stepFor(engine, 1);
  assert.ok(width() > calm);
  engine.triggerCrossDemo();
  stepFor(engine, 2);
  assert.ok(width() < calm);
  engine.setRenderStyle('flat');
  assert.equal(engine.currentPalette.shade, 0);
  assert.equal(engine.rig.eyes[0].material.uniforms.uIs3D.value, 0);
  engine.setCatSkin(null);
  assert.equal(engine.currentSkin, null);
  engine.dispose();
});
