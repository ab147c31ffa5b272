// The companion on the pet page: bubble texts and lifetimes, pet reactions, the
// notice sound throttle, simulated typing held back by real input, and events
// dropped while a password field has the focus.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  PetPageHarness, STORED_SETTINGS, clearEngineCalls, emit, engineCalls, soundCalls,
} from './petpage_support.mjs';

const h = new PetPageHarness();
before(() => h.start());
after(() => h.stop());

const VIRTUAL = new Set([65, 67, 68, 69, 70, 71, 73, 76, 77, 78, 79, 80, 82, 83, 84, 85, 86, 87, 88, 32, 13, 8, 188, 190]);
const agent = (page, ev) => emit(page, 'mewrix-agent-event', ev);
const bubble = (page) => page.evaluate(() => {
  const b = document.getElementById('agent-bubble');
  return b.classList.contains('hidden') ? null : { text: b.textContent, tone: b.dataset.tone };
});
const status = (page) => page.evaluate(async () => (await import('/assets/page/state.js')).S.companion.getStatus());

test('bubble texts, tones and reactions by status', async () => {
  const page = await h.open({ clock: true });
  await clearEngineCalls(page);
  const cases = [
    [{ kind: 'status', status: 'Working', source: 'Claude', autoType: false }, { text: '💻 Claude · 写代码中…', tone: 'working' }, null],
    [{ kind: 'status', status: 'thinking', source: 'Codex' }, { text: '🧠 Codex · 思考中…', tone: 'thinking' }, ['triggerCuriousDemo', 2600]],
    [{ kind: 'status', status: 'waiting', source: 'MCP' }, { text: '⏳ 等你确认操作', tone: 'waiting' }, ['triggerCuriousDemo', 4200]],
    [{ kind: 'status', status: 'done', source: 'AI' }, { text: '✅ 任务完成！', tone: 'done' }, ['triggerHappyDemo', 2800]],
    [{ kind: 'status', status: 'error', source: '', text: 'tests failed' }, { text: '❌ tests failed', tone: 'error' }, ['triggerCrossDemo']],
    [{ kind: 'bubble', text: '<img src=x onerror="window.__xss=1"> hi' }, { text: '🐾 <img src=x onerror="window.__xss=1"> hi', tone: 'info' }, null],
    [{ kind: 'action', action: 'sleep', text: 'nap', source: 'Claude' }, { text: '🐾 Claude · nap', tone: 'info' }, ['triggerSleepDemo']],
    [{ kind: 'action', action: 'tail_pat' }, null, ['triggerTailPatDemo']],
  ];
  for (const [ev, want, reaction] of cases) {
    await page.evaluate(() => { window.__engines[0].calls.length = 0; });
    await agent(page, ev);
    if (want) assert.deepEqual(await bubble(page), want, JSON.stringify(ev));
    const reactions = (await engineCalls(page)).filter((c) => c[0].startsWith('trigger'));
    assert.deepEqual(reactions, reaction ? [reaction] : [], JSON.stringify(ev));
  }
  assert.equal(await page.evaluate(() => document.querySelector('#agent-bubble img')), null);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.equal(await status(page), 'idle', 'an action resets the status');

  await agent(page, { kind: 'status', status: 'Stopped' });
  assert.equal(await bubble(page), null, 'an unknown status without text hides the bubble');
  assert.equal(await status(page), 'stopped');
  await page.context().close();
});

test('bubble lifetimes: default, clamped for actions and bubbles, as given for statuses', async () => {
  const page = await h.open({ clock: true });
  const cases = [
    [{ kind: 'action', action: 'pet', text: 'purr' }, 6500],
    [{ kind: 'action', action: 'pet', text: 'purr', ttlMs: 500 }, 1200],
    [{ kind: 'bubble', text: 'long', ttlMs: 999999 }, 300000],
    [{ kind: 'status', status: 'done', ttlMs: 500 }, 500],
    [{ kind: 'status', status: 'error' }, 8500],
  ];
  for (const [ev, ms] of cases) {
    await agent(page, ev);
    await page.clock.runFor(ms - 50);
    assert.notEqual(await bubble(page), null, `${JSON.stringify(ev)} still shown`);
    await page.clock.runFor(100);
    assert.equal(await bubble(page), null, `${JSON.stringify(ev)} gone after ${ms}`);
  }
  await page.context().close();
});

test('notice sounds: throttled, gated by the sound setting and the event', async () => {
  const page = await h.open({ clock: true });
  await page.clock.runFor(5000);
  const notices = async () => (await soundCalls(page, 'playAgentNotice')).map((c) => c[1]);
  await agent(page, { kind: 'status', status: 'done' });
  assert.deepEqual(await notices(), ['done'], 'the first notice plays');
  await page.clock.runFor(1000);
  await agent(page, { kind: 'status', status: 'done' });
  assert.deepEqual(await notices(), ['done'], '1 s later: throttled');
  await page.clock.runFor(1300);
  await agent(page, { kind: 'status', status: 'waiting' });
  await page.clock.runFor(1300);
  await agent(page, { kind: 'status', status: 'error', sound: false });
  await agent(page, { kind: 'action', action: 'angry', sound: true });
  await page.clock.runFor(1300);
  await agent(page, { kind: 'action', action: 'curious' });
  assert.deepEqual(await notices(), ['done', 'waiting', 'error']);

  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, soundEnabled: false });
  await page.clock.runFor(1300);
  await agent(page, { kind: 'status', status: 'done' });
  assert.deepEqual(await notices(), ['done', 'waiting', 'error'], 'no sound when sound is off');
  await page.context().close();

  // The first notice of a fresh page is not lost to the throttle.
  const fresh = await h.open({ clock: true });
  await agent(fresh, { kind: 'status', status: 'waiting' });
  assert.deepEqual((await soundCalls(fresh, 'playAgentNotice')).map((c) => c[1]), ['waiting']);
  await fresh.context().close();
});

test('simulated typing presses virtual keys, pauses after real input and under privacy', async () => {
  const page = await h.open({ clock: true });
  await clearEngineCalls(page);
  const virtualDowns = async () => (await engineCalls(page, 0, 'onKeyDown')).filter((c) => c[1] !== 250);
  await agent(page, { kind: 'status', status: 'working' });
  await page.clock.runFor(45);
  const first = await virtualDowns();
  assert.equal(first.length, 1);
  assert.ok(VIRTUAL.has(first[0][1]) && first[0][2] === false);
  await page.clock.runFor(2000);
  const downs = await virtualDowns();
  assert.ok(downs.length >= 8, `typed ${downs.length} keys`);
  const ups = await engineCalls(page, 0, 'onKeyUp');
  assert.ok(ups.length > 0 && ups.every((c) => VIRTUAL.has(c[1])), 'held keys are released');

  // A real key releases every held virtual key at once and holds typing back.
  await page.clock.runFor(60);
  await emit(page, 'mewrix-input', { kind: 'keyDown', vk: 250, scan: 0, repeat: false });
  const held = await page.evaluate(async () => (await import('/assets/page/state.js')).S.companion.heldVirtualVks.size);
  assert.equal(held, 0);
  const before = (await virtualDowns()).length;
  await page.clock.runFor(1700);
  assert.equal((await virtualDowns()).length, before, 'no virtual keys for 1.8 s after a real key');
  await page.clock.runFor(1000);
  assert.ok((await virtualDowns()).length > before, 'typing resumes');

  // Privacy: the bubble goes, events are dropped, typing presses nothing.
  await emit(page, 'mewrix-privacy', true);
  assert.equal(await bubble(page), null);
  await agent(page, { kind: 'bubble', text: 'secret' });
  assert.equal(await bubble(page), null, 'dropped under privacy');
  const duringPrivacy = (await virtualDowns()).length;
  await page.clock.runFor(2000);
  assert.equal((await virtualDowns()).length, duringPrivacy);
  await emit(page, 'mewrix-privacy', false);
  await page.clock.runFor(1000);
  assert.ok((await virtualDowns()).length > duringPrivacy, 'typing resumes after privacy');

  // A done status stops it.
  await agent(page, { kind: 'status', status: 'done' });
  const stopped = (await virtualDowns()).length;
  assert.equal(await page.evaluate(async () => (await import('/assets/page/state.js')).S.companion.heldVirtualVks.size), 0);
  await page.clock.runFor(2000);
  assert.equal((await virtualDowns()).length, stopped);
  await page.context().close();
});

test('thinking types only when asked; fallbacks for renderers without the newer reactions', async () => {
  const page = await h.open({ clock: true });
  await clearEngineCalls(page);
  await agent(page, { kind: 'status', status: 'thinking' });
  await page.clock.runFor(1000);
  assert.equal((await engineCalls(page, 0, 'onKeyDown')).length, 0);
  await agent(page, { kind: 'status', status: 'thinking', autoType: true });
  await page.clock.runFor(1000);
  assert.ok((await engineCalls(page, 0, 'onKeyDown')).length > 0);

  // A renderer without tail pat, happy or wake, as a 3D target (seconds).
  const got = await page.evaluate(async () => {
    const { AgentCompanion } = await import('/assets/agentCompanion.js');
    const calls = [];
    const target = {
      onKeyDown: (...a) => calls.push(['onKeyDown', ...a]),
      onKeyUp: (...a) => calls.push(['onKeyUp', ...a]),
      triggerCuriousDemo: (...a) => calls.push(['triggerCuriousDemo', ...a]),
    };
    const c = new AgentCompanion({ bubbleEl: null, getTarget: () => target, allowSound: () => false });
    c.handleEvent({ kind: 'action', action: 'tail_pat' });
    c.handleEvent({ kind: 'action', action: 'pet', sound: true });
    c.handleEvent({ kind: 'action', action: 'wake' });
    c.handleEvent({ kind: 'status', status: 'done', text: 'x' });
    window.__tailCalls = calls;
    return calls.slice();
  });
  assert.deepEqual(got, [
    ['onKeyDown', 13, false], ['triggerCuriousDemo', 2400], ['triggerCuriousDemo', 1500], ['triggerCuriousDemo', 2200],
  ]);
  await page.clock.runFor(150);
  assert.deepEqual((await page.evaluate(() => window.__tailCalls)).at(-1), ['onKeyUp', 13]);
  assert.deepEqual(await soundCalls(page, 'playAgentNotice'), [], 'this companion never plays sounds');
  await page.context().close();
});
