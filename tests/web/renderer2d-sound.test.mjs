import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  PetSoundEngine,
  KEYDOWN_SAMPLE_NAMES,
  KEYUP_SAMPLE_NAMES,
  createVirtualRuntime,
  resetRuntime,
  petSound,
} from '../../web/assets/catEngine.js';
import { readWav } from '../../web/assets/engine/sound.js';
import * as soundData from '../../web/assets/sounds/soundData.js';
import { FakeAudioContext, fakeWindow, resetFakeAudio, settle } from './webaudio2d.fake.mjs';

const { TYPING_SAMPLES, PURR_MP3_BASE64 } = soundData;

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

// A RIFF/WAVE file of 16-bit samples; fmt overrides fields of the format chunk,
// chunks are put before the data chunk as they are.
function wavFile(samples, { rate = 44100, code = 1, channels = 1, bits = 16, chunks = [] } = {}) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((v, i) => data.writeInt16LE(v, i * 2));
  const fmt = Buffer.alloc(24);
  fmt.write('fmt ', 0); fmt.writeUInt32LE(16, 4); fmt.writeUInt16LE(code, 8); fmt.writeUInt16LE(channels, 10);
  fmt.writeUInt32LE(rate, 12); fmt.writeUInt32LE(rate * channels * (bits / 8), 16); fmt.writeUInt16LE(channels * (bits / 8), 20);
  fmt.writeUInt16LE(bits, 22);
  const head = Buffer.alloc(8);
  head.write('data', 0); head.writeUInt32LE(data.length, 4);
  const body = Buffer.concat([Buffer.from('WAVE'), fmt, ...chunks, head, data]);
  const riff = Buffer.alloc(8);
  riff.write('RIFF', 0); riff.writeUInt32LE(body.length, 4);
  return Buffer.concat([riff, body]);
}

function chunk(id, bytes) {
  const h = Buffer.alloc(8);
  h.write(id, 0); h.writeUInt32LE(bytes.length, 4);
  return Buffer.concat([h, bytes, Buffer.alloc(bytes.length % 2)]);
}

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

// An engine with clicks on whose recordings are there from the start.
async function typingEngine(sounds = soundData) {
  const win = fakeWindow();
  const engine = new PetSoundEngine({ window: win, sounds });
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
  // the same purr decoded: 7.4 s of 16-bit mono at the MP3's rate, read by the page's own reader
  const purr = readWav(Buffer.from(soundData.PURR_WAV_BASE64, 'base64'));
  assert.equal(purr.sampleRate, 22050);
  assert.equal(purr.samples.length, Math.round(7.4 * 22050));
  assert.ok(purr.samples.some((v) => Math.abs(v) > 0.3), 'not silent');
});

test('the WAV reader takes 16-bit mono PCM and rejects anything else by name', () => {
  const good = wavFile([0, 16384, -32768, 32767], { rate: 22050 });
  const read = readWav(good);
  assert.equal(read.sampleRate, 22050);
  assert.deepEqual([...read.samples], [0, 0.5, -1, 32767 / 32768]);
  // chunks before the data (an odd-sized one is padded to an even length) are skipped
  const withChunks = readWav(wavFile([100, -100], { chunks: [chunk('LIST', Buffer.from('INFOabc')), chunk('fact', Buffer.alloc(4))] }));
  assert.deepEqual([...withChunks.samples], [100 / 32768, -100 / 32768]);
  // a view into a larger buffer reads only its own bytes
  const framed = Buffer.concat([Buffer.from('xxxx'), good, Buffer.from('yy')]);
  assert.deepEqual([...readWav(framed.subarray(4, 4 + good.length)).samples], [...read.samples]);

  const noFmt = Buffer.concat([Buffer.from('RIFF'), Buffer.alloc(4), Buffer.from('WAVE'), chunk('data', Buffer.alloc(4))]);
  const oddData = Buffer.from(good);
  oddData.writeUInt32LE(3, 40);
  const noData = good.subarray(0, 36);
  const shortFmt = Buffer.concat([good.subarray(0, 12), chunk('fmt ', Buffer.alloc(14))]);
  const bad = [
    ['empty', Buffer.alloc(0), /not a RIFF\/WAVE file/],
    ['another RIFF form', Buffer.concat([Buffer.from('RIFF'), Buffer.alloc(4), Buffer.from('AVI ')]), /not a RIFF\/WAVE file/],
    ['an MP3', Buffer.from(PURR_MP3_BASE64, 'base64'), /not a RIFF\/WAVE file/],
    ['data cut short', good.subarray(0, good.length - 1), /chunk "data" is cut short/],
    ['header only', good.subarray(0, 44), /chunk "data" is cut short/],
    ['format cut short', shortFmt, /format chunk is cut short/],
    ['no data chunk', noData, /no data/],
    ['data before its format', noFmt, /data before its format/],
    ['odd data length', oddData, /not whole 16-bit samples/],
    ['stereo', wavFile([0, 0], { channels: 2 }), /not 16-bit mono PCM .*2 channels/],
    ['8-bit', wavFile([0, 0], { bits: 8 }), /not 16-bit mono PCM .*8 bits/],
    ['float samples', wavFile([0, 0], { code: 3 }), /not 16-bit mono PCM \(format 3/],
    ['no sample rate', wavFile([0, 0], { rate: 0 }), /not 16-bit mono PCM .*0 Hz/],
  ];
  for (const [name, bytes, message] of bad) assert.throws(() => readWav(bytes), message, name);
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
  assert.equal(ctx.decodes, 0, 'the clicks are read in the page, never through the engine\'s decoder');
  // each click is its WAV's samples at its own rate
  const k0 = readWav(Buffer.from(TYPING_SAMPLES.k0, 'base64'));
  assert.equal(engine.typingBuffers.get('k0').sampleRate, 44100);
  assert.deepEqual(engine.typingBuffers.get('k0').getChannelData(0), k0.samples);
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

test('the first click is heard once the recordings are loaded; turning clicks off drops the samples', async () => {
  const win = fakeWindow();
  const engine = new PetSoundEngine({ window: win });
  engine.setTypingSoundEnabled(true);
  engine.playKeyDown(65);
  const ctx = engine.ctx;
  await settle();
  assert.equal(clickSources(ctx).length, 1);
  assert.equal(sampleNameOf(engine, clickSources(ctx)[0]), 'k0');
  engine.setTypingSoundEnabled(false);
  assert.equal(engine.typingBuffers, null);
  engine.playKeyDown(65);
  assert.equal(clickSources(ctx).length, 1);
});

test('unreadable samples: one is skipped; none readable silences clicks for that context', async () => {
  const cut = Buffer.from(TYPING_SAMPLES.mouse_up0, 'base64').subarray(0, 100);
  const { engine, ctx } = await typingEngine({ ...soundData, TYPING_SAMPLES: { ...TYPING_SAMPLES, mouse_up0: b64(cut) } });
  assert.ok(!engine.typingBuffers.has('mouse_up0'));
  assert.ok(engine.typingBuffers.has('k0'));
  engine.playMouseUp('left');
  assert.equal(clickSources(ctx).length, 0);

  const broken = Object.fromEntries(Object.keys(TYPING_SAMPLES).map((name) => [name, PURR_MP3_BASE64]));
  const failing = await typingEngine({ ...soundData, TYPING_SAMPLES: broken });
  assert.equal(failing.engine.typingBuffers, null);
  assert.equal(failing.engine.typingReadFailedCtx, failing.ctx);
  failing.engine.playKeyDown(65);
  assert.equal(failing.engine.typingBuffers, null);
  assert.equal(clickSources(failing.ctx).length, 0);
  assert.equal(failing.ctx.decodes, 0, 'no decode by the engine instead');
});

// A loader of the recordings that counts its calls and settles when told.
function heldLoader() {
  const loader = { calls: 0 };
  const done = new Promise((resolve, reject) => Object.assign(loader, { resolve, reject }));
  loader.load = () => {
    loader.calls++;
    return done;
  };
  return loader;
}

test('the recordings are loaded once, when the first click or purr is about to play, and never for sounds that do without them', async () => {
  const quiet = [
    ['clicks turned on, none played', (e) => e.setTypingSoundEnabled(true)],
    ['clicks off', (e) => { e.playKeyDown(65); e.playKeyUp(65); e.playMouseDown('left'); e.playMouseUp(); }],
    ['a silent purr', (e) => e.setPurrIntensity(0)],
    ['sound off', (e) => { e.setEnabled(false); e.setPurrIntensity(0.9); }],
    ['one-shots', (e) => { e.playBoopSneeze(); e.playTailFlick(true); e.playSoftLand(); e.playAgentNotice('done'); }],
  ];
  for (const [name, act] of quiet) {
    const loader = heldLoader();
    act(new PetSoundEngine({ window: fakeWindow(), loadSounds: loader.load }));
    await settle();
    assert.equal(loader.calls, 0, name);
  }

  const loader = heldLoader();
  const engine = new PetSoundEngine({ window: fakeWindow(), loadSounds: loader.load });
  engine.setTypingSoundEnabled(true);
  engine.setPurrIntensity(0.7, 'chin');
  for (let i = 0; i < 6; i++) engine.playKeyDown(65);
  await settle();
  const ctx = engine.ctx;
  assert.equal(loader.calls, 1, 'one load for the purr and every click');
  assert.equal(engine.purrSource, null, 'the purr waits for its recording');
  assert.equal(clickSources(ctx).length, 0, 'so do the clicks');
  loader.resolve(soundData);
  await settle();
  assert.equal(engine.purrSource.buffer, engine.purrBuffer, 'the recorded purr plays, not the synthetic one');
  assert.equal(engine.purrFallbackBuffer, null);
  assert.ok(Math.abs(engine.masterGain.gain.last()[1] - 0.7 * 0.54) < 1e-9, 'at the level asked for');
  assert.deepEqual(clickSources(ctx).map((s) => sampleNameOf(engine, s)), ['k0', 'k1', 'k2', 'k3'], 'the clicks that waited, up to four');
  engine.playKeyDown(65);
  assert.equal(clickSources(ctx).length, 5, 'later clicks play at once');
  assert.equal(ctx.decodes, 0);
  assert.equal(loader.calls, 1);

  // Clicks turned off while the recordings load are not played when they come.
  const late = heldLoader();
  const off = new PetSoundEngine({ window: fakeWindow(), loadSounds: late.load });
  off.setTypingSoundEnabled(true);
  off.playKeyDown(65);
  off.setTypingSoundEnabled(false);
  late.resolve(soundData);
  await settle();
  assert.equal(clickSources(off.ctx).length, 0);
});

test('recordings that fail to load are said so once; the purr plays its synthetic loop and nothing throws', async (t) => {
  const warn = t.mock.method(console, 'warn', () => {});
  const loader = heldLoader();
  const engine = new PetSoundEngine({ window: fakeWindow(), loadSounds: loader.load });
  engine.setTypingSoundEnabled(true);
  engine.playKeyDown(65);
  engine.setPurrIntensity(0.6);
  await settle();
  loader.reject(new Error('not served'));
  await settle();
  const ctx = engine.ctx;
  assert.equal(warn.mock.callCount(), 1);
  assert.match(warn.mock.calls[0].arguments[0], /sound recordings could not be loaded/);
  assert.match(String(warn.mock.calls[0].arguments[1]), /not served/);
  assert.equal(engine.purrSource.buffer, engine.purrFallbackBuffer, 'the synthetic purr');
  assert.equal(engine.purrBuffer, null);
  assert.equal(clickSources(ctx).length, 0, 'the click has no recording to play');
  await assert.rejects(engine.loadSounds(), /not served/);
  assert.doesNotThrow(() => {
    engine.playKeyDown(66);
    engine.setPurrIntensity(0);
    clock.advance(1000);
    engine.setPurrIntensity(0.8);
  });
  await settle();
  assert.equal(engine.purrSource.buffer, engine.purrFallbackBuffer);
  assert.equal(loader.calls, 1, 'no second try');
  assert.equal(warn.mock.callCount(), 1);

  // A loader that throws at once is a failed load as well.
  const throwing = new PetSoundEngine({ window: fakeWindow(), loadSounds: () => { throw new Error('no module'); } });
  throwing.setPurrIntensity(0.5);
  await settle();
  assert.equal(throwing.purrSource.buffer, throwing.purrFallbackBuffer);
  assert.equal(warn.mock.callCount(), 2);
});

test('purr: graph, tone, change threshold, fade and delayed stop', async () => {
  const win = fakeWindow();
  const engine = new PetSoundEngine({ window: win, sounds: soundData });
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
  assert.equal(src.buffer, engine.purrBuffer, 'the recorded purr plays from the start');
  assert.equal(ctx.decodes, 0, 'read from its WAV, not through the engine\'s decoder');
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

  await settle();
  const recorded = engine.purrSource;
  assert.equal(recorded, src, 'nothing replaces it');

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
  const s = Float32Array.from({ length: Math.round(7.4 * R) }, (_, i) => Math.sin(i / 50));
  const loop = PetSoundEngine.buildSeamlessPurrBuffer(ctx, s, R);
  const L = s.length;
  const trim = Math.min(Math.floor(0.12 * R), Math.floor(0.08 * L));
  const body = L - 2 * trim;
  const fade = Math.min(Math.floor(0.55 * R), Math.floor(0.22 * body));
  assert.equal(loop.length, body - fade);
  assert.equal(loop.sampleRate, R);
  // after the fade the loop is the untouched recording; at its start the material after its end
  assert.equal(loop.getChannelData(0)[fade + 10], s[trim + fade + 10]);
  assert.ok(Math.abs(loop.getChannelData(0)[0] - s[trim + loop.length]) < 1e-6);
  // tiny recordings still give a usable loop
  assert.equal(PetSoundEngine.buildSeamlessPurrBuffer(ctx, new Float32Array(100), R).length, 1024 - 225);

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

test('the purr plays its WAV; the MP3 is decoded only when the WAV is missing or bad', async () => {
  const wav = Buffer.from(soundData.PURR_WAV_BASE64, 'base64');
  const stereo = Buffer.from(wav);
  stereo.writeUInt16LE(2, 22);
  const cases = [
    // name, the WAV's base64 text, whether the MP3 decodes, the loop that plays in the end
    ['the WAV', soundData.PURR_WAV_BASE64, true, 'wav'],
    ['no WAV', undefined, true, 'mp3'],
    ['an empty WAV text', '', true, 'mp3'],
    ['a WAV cut short', b64(wav.subarray(0, wav.length / 2)), true, 'mp3'],
    ['a stereo WAV', b64(stereo), true, 'mp3'],
    ['not base64', '%%%', true, 'mp3'],
    ['a bad WAV and a failing MP3', b64(wav.subarray(0, 40)), false, 'synthetic'],
  ];
  for (const [name, text, mp3Decodes, plays] of cases) {
    resetFakeAudio();
    FakeAudioContext.failDecode = () => !mp3Decodes;
    const engine = new PetSoundEngine({ window: fakeWindow(), sounds: { ...soundData, PURR_WAV_BASE64: text } });
    engine.setPurrIntensity(0.7);
    const ctx = engine.ctx;
    const first = engine.purrSource;
    assert.equal(first.buffer, plays === 'wav' ? engine.purrBuffer : engine.purrFallbackBuffer, `${name}: the first loop`);
    await settle();
    assert.equal(ctx.decodes, plays === 'wav' ? 0 : 1, `${name}: decodes`);
    if (plays === 'synthetic') {
      assert.equal(engine.purrBuffer, null, name);
      assert.equal(engine.purrDecodeFailedCtx, ctx, name);
      assert.equal(engine.purrSource, first, `${name}: the synthetic loop stays`);
      engine.setPurrIntensity(0.2);
      await settle();
      assert.equal(ctx.decodes, 1, `${name}: no retry for the same context`);
      continue;
    }
    assert.equal(engine.purrSource.buffer, engine.purrBuffer, `${name}: the recording plays`);
    if (plays === 'mp3') {
      // the decoded recording replaces the synthetic loop, gliding in
      assert.notEqual(engine.purrSource, first, name);
      assert.ok(first.stopped, name);
      assert.equal(engine.masterGain.gain.last()[3], 0.08, name);
      assert.equal(engine.purrBuffer.sampleRate, 22050, `${name}: the fake decodes to 22.05 kHz`);
    } else {
      assert.equal(engine.purrSource, first, name);
      // the loop is the WAV's samples, past the trimmed start
      const { samples, sampleRate } = readWav(wav);
      const trim = Math.floor(0.12 * sampleRate);
      const fade = Math.floor(0.55 * sampleRate);
      assert.equal(engine.purrBuffer.sampleRate, sampleRate);
      assert.equal(engine.purrBuffer.getChannelData(0)[fade + 5], samples[trim + fade + 5]);
    }
  }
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
