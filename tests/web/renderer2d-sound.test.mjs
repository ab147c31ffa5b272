import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  PetSoundEngine,
  TYPING_SAMPLES,
  PURR_MP3_BASE64,
  KEYDOWN_SAMPLE_NAMES,
  KEYUP_SAMPLE_NAMES,
  createVirtualRuntime,
  resetRuntime,
  petSound,
} from '../../web/assets/catEngine.js';
import { FakeAudioContext, fakeWindow, resetFakeAudio, settle } from './webaudio2d.fake.mjs';

let clock;
beforeEach(() => {
  resetFakeAudio();
  clock = createVirtualRuntime({ seed: 3 }).install();
});
afterEach(() => resetRuntime());

// Which sample a click source played, found by its buffer.
function sampleNameOf(engine, source) {
  for (const [name, buf] of engine.typingBuffers) if (buf === source.buffer) return name;
  return null;
}

function clickSources(ctx) {
  return ctx.ofKind('bufferSource').filter((s) => !s.loop && s.started);
}

async function typingEngine() {
  const win = fakeWindow();
  const engine = new PetSoundEngine({ window: win });
  engine.setTypingSoundEnabled(true);
  await settle();
  return { engine, win, ctx: engine.ctx };
}

test('the embedded sounds: 21 WAV clicks of 18..55 ms and an MPEG purr', () => {
  const names = Object.keys(TYPING_SAMPLES);
  assert.deepEqual(names, [...KEYDOWN_SAMPLE_NAMES, ...KEYUP_SAMPLE_NAMES, 'space0', 'space1', 'space_up', 'enter', 'enter_up', 'backspace', 'mouse_down0', 'mouse_up0', 'mouse_down1']);
  for (const name of names) {
    const b = Buffer.from(TYPING_SAMPLES[name], 'base64');
    assert.equal(b.toString('latin1', 0, 4), 'RIFF');
    assert.equal(b.readUInt16LE(20), 1, 'PCM');
    assert.equal(b.readUInt16LE(22), 1, 'mono');
    assert.equal(b.readUInt32LE(24), 44100);
    assert.equal(b.readUInt16LE(34), 16);
    const ms = ((b.length - 44) / 2 / 44100) * 1000;
    assert.ok(ms >= 18 && ms <= 55, `${name} lasts ${ms} ms`);
  }
  const mp3 = Buffer.from(PURR_MP3_BASE64, 'base64');
  // an MPEG audio frame header: sync bits, MPEG-2 (22.05 kHz family), layer III
  const at = mp3.indexOf(0xff);
  assert.equal(mp3[at + 1] & 0xfe, 0xf2);
  assert.ok(mp3.length > 40000 && mp3.length < 80000, `purr is ${mp3.length} bytes`);
});

test('no audio context without a window, without sound, or for a silent purr', async () => {
  const noWindow = new PetSoundEngine({ window: null });
  noWindow.setTypingSoundEnabled(true);
  noWindow.playKeyDown(65);
  noWindow.setPurrIntensity(0.8);
  noWindow.playBoopSneeze();
  assert.equal(noWindow.ctx, null);

  const win = fakeWindow();
  const off = new PetSoundEngine({ window: win });
  off.playKeyDown(65);
  off.playMouseDown('left');
  off.setPurrIntensity(0);
  assert.equal(FakeAudioContext.instances.length, 0, 'clicks off and a silent purr create nothing');
  off.setEnabled(false);
  off.setPurrIntensity(0.9);
  off.playAgentNotice('done');
  assert.equal(FakeAudioContext.instances.length, 0, 'everything off creates nothing');
  assert.equal(petSound instanceof PetSoundEngine, true);
});

test('click routing: samples, round robin, gains and rates', async () => {
  const { engine, ctx } = await typingEngine();
  assert.equal(engine.typingBuffers.size, 21);
  const play = [
    ...Array.from({ length: 9 }, () => ['down', 65]),
    ['down', 32], ['down', 32], ['down', 32],
    ['down', 13], ['down', 269], ['down', 8],
    ['up', 32], ['up', 13], ['up', 269], ['up', 8], ['up', 65], ['up', 66], ['up', 67], ['up', 68],
  ];
  for (const [kind, vk] of play) (kind === 'down' ? engine.playKeyDown(vk) : engine.playKeyUp(vk));
  engine.playMouseDown('left');
  engine.playMouseDown('right');
  engine.playMouseDown('middle');
  engine.playMouseUp('right');
  const played = clickSources(ctx).map((s) => sampleNameOf(engine, s));
  assert.deepEqual(played, [
    'k0', 'k1', 'k2', 'k3', 'k4', 'k5', 'k6', 'k7', 'k0',
    'space0', 'space1', 'space0',
    'enter', 'enter', 'backspace',
    'space_up', 'enter_up', 'enter_up', 'up0', 'up1', 'up2', 'up3', 'up0',
    'mouse_down0', 'mouse_down1', 'mouse_down1', 'mouse_up0',
  ]);
  const sources = clickSources(ctx);
  const gainOf = (s) => s.outputs[0].gain.value;
  for (const s of sources.slice(0, 15)) {
    assert.ok(gainOf(s) >= 0.58 * 0.93 - 1e-9 && gainOf(s) <= 0.58 * 1.05 + 1e-9);
    assert.ok(s.playbackRate.value >= 0.985 && s.playbackRate.value <= 1.015);
  }
  for (const s of sources.slice(15, 23)) assert.ok(gainOf(s) >= 0.52 * 0.93 - 1e-9 && gainOf(s) <= 0.52 * 1.05 + 1e-9);
  const [left, right] = sources.slice(23, 25);
  assert.ok(left.playbackRate.value >= 0.985);
  assert.ok(right.playbackRate.value >= 0.96 && right.playbackRate.value <= 0.99);
  assert.ok(gainOf(sources[26]) >= 0.48 * 0.94 - 1e-9 && gainOf(sources[26]) <= 0.48 * 1.04 + 1e-9);
  // mouse clicks sit a little to the right
  assert.equal(left.outputs[0].outputs[0].pan.value, 0.24);
  // a finished click lets go of its nodes
  sources[0].onended();
  assert.ok(sources[0].disconnected);
});

test('click pan is clamped and a panner is used only when needed', async () => {
  const { engine, ctx } = await typingEngine();
  const cases = [
    [0.9, 0.38], [-2, -0.38], [0.2, 0.2], [0.0005, null], [0, null], [Number.NaN, null], [Infinity, null],
  ];
  for (const [pan, expected] of cases) {
    engine.playKeyDown(65, pan);
    const src = clickSources(ctx).at(-1);
    const after = src.outputs[0].outputs[0];
    if (expected === null) assert.equal(after, ctx.destination, `pan ${pan} goes straight out`);
    else {
      assert.equal(after.kind, 'panner', `pan ${pan}`);
      assert.equal(after.pan.value, expected);
    }
  }
});

test('clicks before decoding are dropped; turning clicks off drops the samples', async () => {
  const win = fakeWindow();
  const engine = new PetSoundEngine({ window: win });
  engine.setTypingSoundEnabled(true);
  engine.playKeyDown(65); // samples still decoding
  await settle();
  const ctx = engine.ctx;
  assert.equal(clickSources(ctx).length, 0);
  engine.playKeyDown(65);
  assert.equal(clickSources(ctx).length, 1);
  engine.setTypingSoundEnabled(false);
  assert.equal(engine.typingBuffers, null);
  engine.playKeyDown(65);
  assert.equal(clickSources(ctx).length, 1);
});

test('failed sample decodes: a failing sample is skipped; all failing silences clicks for that context', async () => {
  FakeAudioContext.failDecode = (bytes) => bytes.length < 2200; // the short mouse clicks
  const { engine, ctx } = await typingEngine();
  assert.ok(!engine.typingBuffers.has('mouse_up0'));
  assert.ok(engine.typingBuffers.has('k0'));
  engine.playMouseUp('left');
  assert.equal(clickSources(ctx).length, 0);

  resetFakeAudio();
  FakeAudioContext.failDecode = () => true;
  FakeAudioContext.decodeStyle = 'callback';
  const failing = await typingEngine();
  assert.equal(failing.engine.typingBuffers, null);
  assert.equal(failing.engine.typingDecodeFailedCtx, failing.ctx);
  const decodes = failing.ctx.decodes;
  failing.engine.playKeyDown(65);
  await settle();
  assert.equal(failing.ctx.decodes, decodes, 'no retry for the same context');
});

test('purr: graph, tone, change threshold, fade and delayed stop', async () => {
  const win = fakeWindow();
  const engine = new PetSoundEngine({ window: win });
  engine.setPurrIntensity(0.5, 'chin');
  const ctx = engine.ctx;
  assert.ok(ctx, 'a purr creates the context');
  const [filter] = ctx.ofKind('biquad');
  const gain = engine.masterGain;
  assert.equal(filter.type, 'lowpass');
  assert.equal(filter.frequency.value, 3400);
  assert.equal(filter.Q.value, 0.7);
  assert.deepEqual(filter.outputs, [gain]);
  assert.deepEqual(gain.outputs, [ctx.destination]);
  const src = engine.purrSource;
  assert.equal(src.loop, true);
  assert.deepEqual(src.outputs, [filter]);
  assert.equal(src.buffer, engine.purrFallbackBuffer, 'the synthetic purr plays until the recording decodes');
  assert.ok(src.started.offset > 0, 'a silent purr starts at a random place');
  const [kind, value, , tc] = gain.gain.last();
  assert.equal(kind, 'target');
  assert.ok(Math.abs(value - 0.5 * 0.54) < 1e-9);
  assert.equal(tc, 0.14);
  assert.deepEqual(filter.frequency.last().slice(1), [2600, 1, 0.12]);

  const events = gain.gain.events.length;
  engine.setPurrIntensity(0.503, 'chin');
  assert.equal(gain.gain.events.length, events, 'a change under 0.005 does nothing');
  engine.setPurrIntensity(0.503, 'knead');
  assert.equal(gain.gain.events.length, events + 1, 'a new tone applies');
  assert.ok(Math.abs(gain.gain.last()[1] - 0.503 * 0.28) < 1e-9);
  engine.setPurrIntensity(0.6, 'whatever');
  assert.ok(Math.abs(gain.gain.last()[1] - 0.6 * 0.44) < 1e-9, 'unknown tones purr normally');

  // the recording decodes: the loop is replaced by the seamless one
  await settle();
  assert.ok(engine.purrBuffer);
  const recorded = engine.purrSource;
  assert.notEqual(recorded, src);
  assert.ok(src.stopped);
  assert.equal(recorded.buffer, engine.purrBuffer);
  assert.equal(gain.gain.last()[3], 0.08);

  // silence: fade at 0.22 s, stop 950 ms later; a rise in between keeps the source
  engine.setPurrIntensity(0);
  assert.deepEqual(gain.gain.last().slice(1), [0.0001, 1, 0.22]);
  clock.advance(500);
  engine.setPurrIntensity(0.4);
  clock.advance(1000);
  assert.equal(engine.purrSource, recorded);
  assert.equal(recorded.stopped, null);
  engine.setPurrIntensity(0);
  clock.advance(949);
  assert.equal(recorded.stopped, null);
  clock.advance(2);
  assert.ok(recorded.stopped);
  assert.equal(engine.purrSource, null);
});

// A running context costs the engine's audio thread for as long as it lives.
test('a context is suspended 10 s after its last sound, never under a purr, and the next sound resumes it', async () => {
  const { engine, ctx } = await typingEngine();
  engine.playKeyDown(65);
  clock.advance(9999);
  engine.playKeyUp(65);
  clock.advance(9999);
  assert.equal(ctx.state, 'running', 'every sound puts the suspend off');
  clock.advance(2);
  assert.equal(ctx.state, 'suspended');
  const clicks = clickSources(ctx).length;
  engine.playKeyDown(66);
  assert.equal(ctx.state, 'running');
  assert.equal(clickSources(ctx).length, clicks + 1, 'the click after a suspend is played');

  engine.setPurrIntensity(0.5);
  clock.advance(60000);
  assert.equal(ctx.state, 'running', 'a purr keeps it running');
  engine.setPurrIntensity(0);
  clock.advance(951);
  assert.equal(engine.purrSource, null);
  clock.advance(9998);
  assert.equal(ctx.state, 'running');
  clock.advance(2);
  assert.equal(ctx.state, 'suspended', 'quiet after the purr stopped');
  engine.setPurrIntensity(0.4);
  assert.equal(ctx.state, 'running');
  assert.ok(engine.purrSource?.started, 'the purr plays again');
  assert.equal(ctx.suspends, 2);
});

test('seamless and synthetic purr loops', () => {
  const ctx = new FakeAudioContext();
  const R = 22050;
  const decoded = ctx.createBuffer(1, Math.round(7.4 * R), R);
  decoded.getChannelData(0).forEach((_, i, a) => (a[i] = Math.sin(i / 50)));
  const loop = PetSoundEngine.buildSeamlessPurrBuffer(ctx, decoded);
  const L = decoded.length;
  const trim = Math.min(Math.floor(0.12 * R), Math.floor(0.08 * L));
  const body = L - 2 * trim;
  const fade = Math.min(Math.floor(0.55 * R), Math.floor(0.22 * body));
  assert.equal(loop.length, body - fade);
  assert.equal(loop.sampleRate, R);
  // after the fade the loop is the untouched recording; at its start the material after its end
  const s = decoded.getChannelData(0);
  assert.equal(loop.getChannelData(0)[fade + 10], s[trim + fade + 10]);
  assert.ok(Math.abs(loop.getChannelData(0)[0] - s[trim + loop.length]) < 1e-6);
  // tiny recordings still give a usable loop
  assert.equal(PetSoundEngine.buildSeamlessPurrBuffer(ctx, ctx.createBuffer(1, 100, R)).length, 1024 - 225);

  const synth = PetSoundEngine.buildGlottalFallbackBuffer(ctx);
  const len = Math.floor(3.7 * ctx.sampleRate);
  assert.equal(synth.length, len - Math.min(Math.floor(0.35 * ctx.sampleRate), Math.floor(0.2 * len)));
  const data = synth.getChannelData(0);
  let sum = 0;
  let peak = 0;
  for (const v of data) {
    sum += v * v;
    peak = Math.max(peak, Math.abs(v));
  }
  const rms = Math.sqrt(sum / data.length);
  assert.ok(rms > 0.12 && rms <= 0.141, `rms ${rms}`);
  assert.ok(peak <= 0.92);
});

test('a failed purr decode keeps the synthetic loop for that context', async () => {
  FakeAudioContext.failDecode = (bytes) => bytes[0] !== 0x52; // WAV clicks decode, the MPEG purr does not
  const engine = new PetSoundEngine({ window: fakeWindow() });
  engine.setPurrIntensity(0.7);
  await settle();
  assert.equal(engine.purrBuffer, null);
  assert.equal(engine.purrDecodeFailedCtx, engine.ctx);
  assert.equal(engine.purrSource.buffer, engine.purrFallbackBuffer);
  const decodes = engine.ctx.decodes;
  engine.setPurrIntensity(0.2);
  await settle();
  assert.equal(engine.ctx.decodes, decodes);
});

test('disabling sound fades the purr and silences one-shots but not clicks', async () => {
  const { engine, ctx } = await typingEngine();
  engine.setPurrIntensity(0.8);
  engine.setEnabled(false);
  assert.deepEqual(engine.masterGain.gain.last().slice(1, 2), [0.0001]);
  const before = ctx.ofKind('oscillator').length;
  engine.playBoopSneeze();
  engine.playTailFlick(true);
  engine.playSoftLand();
  engine.playAgentNotice('done');
  assert.equal(ctx.ofKind('oscillator').length, before);
  engine.setPurrIntensity(0.9);
  assert.equal(engine.currentIntensity, 0);
  const clicks = clickSources(ctx).length;
  engine.playKeyDown(70);
  assert.equal(clickSources(ctx).length, clicks + 1);
});

test('one-shot recipes', async () => {
  const engine = new PetSoundEngine({ window: fakeWindow() });
  engine.playTailFlick(false);
  const ctx = engine.ctx;
  const T = ctx.currentTime;
  const [flick] = ctx.ofKind('oscillator');
  assert.equal(flick.type, 'sine');
  assert.deepEqual(flick.frequency.events.map((e) => e.slice(0, 2)), [['set', 460], ['exp', 690]]);
  const g = flick.outputs[0].gain.events;
  assert.deepEqual(g.map((e) => [e[0], e[1]]), [['set', 0.0001], ['linear', 0.06], ['exp', 0.0001]]);
  assert.ok(Math.abs(flick.stopped.when - (T + 0.006 + 0.12)) < 1e-9);

  engine.playTailFlick(true);
  const angry = ctx.ofKind('oscillator').at(-1);
  assert.equal(angry.type, 'triangle');
  assert.deepEqual(angry.frequency.events.map((e) => e[1]), [340, 210]);
  assert.equal(angry.outputs[0].gain.events[1][1], 0.09);

  engine.playSoftLand();
  assert.deepEqual(ctx.ofKind('oscillator').at(-1).frequency.events.map((e) => e[1]), [165, 88]);

  const noticeCases = [
    ['done', 'sine', [587.33, 880]],
    ['waiting', 'sine', [659.25]],
    ['error', 'triangle', [311.13, 246.94]],
    ['mystery', 'sine', [311.13, 246.94]],
  ];
  for (const [kind, wave, freqs] of noticeCases) {
    const n0 = ctx.ofKind('oscillator').length;
    engine.playAgentNotice(kind);
    const oscs = ctx.ofKind('oscillator').slice(n0);
    assert.deepEqual(oscs.map((o) => o.frequency.events[0][1]), freqs, kind);
    assert.ok(oscs.every((o) => o.type === wave), `${kind} wave`);
  }

  engine.playBoopSneeze();
  const chirp = ctx.ofKind('oscillator').at(-1);
  assert.deepEqual(chirp.frequency.events.map((e) => e[1]), [520, 780, 420]);
  const noise = ctx.ofKind('bufferSource').at(-1);
  assert.equal(noise.buffer.length, Math.floor(0.14 * ctx.sampleRate));
  const bp = noise.outputs[0];
  assert.equal(bp.type, 'bandpass');
  assert.equal(bp.Q.value, 1.4);
  assert.deepEqual(bp.frequency.events.map((e) => e[1]), [2400, 1100]);
  assert.ok(Math.abs(noise.started.when - (chirp.started.when + 0.3)) < 1e-9);
});

test('device changes and closed contexts rebuild once, 280 ms later, keeping the purr', async () => {
  const win = fakeWindow();
  const engine = new PetSoundEngine({ window: win });
  engine.setTypingSoundEnabled(true);
  engine.setPurrIntensity(0.6, 'chin');
  await settle();
  const first = engine.ctx;
  win.fireDeviceChange();
  clock.advance(100);
  win.fireDeviceChange();
  clock.advance(100);
  win.fireDeviceChange();
  clock.advance(79);
  assert.equal(engine.ctx, first);
  clock.advance(2);
  assert.equal(FakeAudioContext.instances.length, 2, 'one rebuild');
  assert.ok(first.closed);
  const second = engine.ctx;
  assert.notEqual(second, first);
  assert.ok(engine.purrSource, 'the purr resumes');
  assert.ok(Math.abs(engine.masterGain.gain.last()[1] - 0.6 * 0.54) < 1e-9);
  assert.equal(engine.masterGain.gain.last()[3], 0.05);
  await settle();
  assert.equal(engine.typingBuffers.size, 21, 'samples decoded again for the new context');

  second.setState('interrupted');
  clock.advance(281);
  assert.equal(FakeAudioContext.instances.length, 3);
  // an old context's late state change is ignored
  first.setState('closed');
  clock.advance(300);
  assert.equal(FakeAudioContext.instances.length, 3);
});

test('results of decodes that finish after the context was replaced are dropped', async () => {
  const win = fakeWindow();
  const engine = new PetSoundEngine({ window: win });
  engine.setTypingSoundEnabled(true); // decoding starts for the first context
  const first = engine.ctx;
  engine.teardown();
  await settle();
  assert.equal(engine.typingBuffers, null);
  assert.ok(first.closed);
  engine.playKeyDown(65); // makes a new context and starts decoding again
  await settle();
  assert.notEqual(engine.ctx, first);
  assert.equal(engine.typingBuffers.size, 21);
});

test('broken audio never reaches the caller', () => {
  class Throwing extends FakeAudioContext {
    createGain() { throw new Error('boom'); }
    createBufferSource() { throw new Error('boom'); }
    createOscillator() { throw new Error('boom'); }
  }
  const engine = new PetSoundEngine({ window: { AudioContext: Throwing } });
  engine.setTypingSoundEnabled(true);
  assert.doesNotThrow(() => {
    engine.setPurrIntensity(1);
    engine.playKeyDown(65);
    engine.playBoopSneeze();
    engine.playAgentNotice('done');
  });
  const ctorFails = new PetSoundEngine({ window: { AudioContext: class { constructor() { throw new Error('no'); } } } });
  assert.doesNotThrow(() => ctorFails.setPurrIntensity(1));
  assert.equal(ctorFails.ctx, null);
  const badRate = new PetSoundEngine({ window: { AudioContext: class extends FakeAudioContext { constructor() { super(); this.sampleRate = 0; } } } });
  badRate.setPurrIntensity(1);
  assert.equal(badRate.ctx, null);
});
