// The pet's one sound engine: recorded clicks for the user's typing and mouse
// buttons, a looping purr that follows petting, and short synthesised
// one-shots (boop and sneeze, tail flick, soft landing, agent notices).
//
// The audio context is made on first need and rebuilt after device changes or
// when the context closes; every call swallows its own audio errors. Time,
// timers and random numbers come from the shared runtime so tests can drive
// the engine against a recording fake of Web Audio.
//
// The clicks and the purr are read here from their WAV (plain PCM) into audio
// buffers, not through decodeAudioData: in WebKitGTK every decode runs a
// GStreamer pipeline whose threads outlive it by some 15 s (~10 MiB) and which
// leaves the web process a few MiB larger for good. The purr's MP3 is decoded
// only when its WAV cannot be read.
//
// Those recordings are some 600 KB of base64 text (../sounds/soundData.js), and
// a page that holds them pays about 1.7 MiB for it, so they are loaded when the
// first click or purr is about to play, never with the page: a pet whose sound
// stays off, or that never purrs, never loads them. The first click waits for
// the load and is played when it is done; the first purr starts then too (it
// fades in over a good part of a second anyway). If the load fails, that is said
// on the console once and the purr plays the synthetic loop.

import { runtime, randomBetween } from './runtime.js';

// The recordings, here once the engine has loaded them (see PetSoundEngine.loadSounds).
export let TYPING_SAMPLES = null;
export let PURR_MP3_BASE64 = null;

let soundDataLoad = null;
// The one load of the sound data a page makes, whichever engine asks first.
function importSoundData() {
  soundDataLoad ??= import('../sounds/soundData.js').then((data) => {
    ({ TYPING_SAMPLES, PURR_MP3_BASE64 } = data);
    return data;
  });
  return soundDataLoad;
}

export const KEYDOWN_SAMPLE_NAMES = Object.freeze(['k0', 'k1', 'k2', 'k3', 'k4', 'k5', 'k6', 'k7']);
export const KEYUP_SAMPLE_NAMES = Object.freeze(['up0', 'up1', 'up2', 'up3']);

export const PURR_TONES = Object.freeze({
  normal: Object.freeze({ level: 0.44, filterHz: 3400, rate: 1 }),
  chin: Object.freeze({ level: 0.54, filterHz: 2600, rate: 0.94 }),
  knead: Object.freeze({ level: 0.28, filterHz: 1900, rate: 0.98 }),
});

const REBUILD_DELAY_MS = 280;
const PURR_STOP_DELAY_MS = 950;
// A running context renders silence for as long as it lives: the engine's audio
// thread keeps working (~5-20 % of a core here) after the last purr or click.
// This long after its last use, with no purr playing, it is suspended; the next
// sound resumes it.
const SUSPEND_AFTER_MS = 10000;
const SILENT = 0.0001;
// Clicks asked for while the recordings load, played once they are there; more
// than this in that moment would only pile up into one loud click.
const MAX_WAITING_CLICKS = 4;

const NOTICE_NOTES = {
  done: [
    [587.33, 0, 0.16, 0.085],
    [880, 0.095, 0.24, 0.095],
  ],
  waiting: [[659.25, 0, 0.22, 0.075]],
  error: [
    [311.13, 0, 0.14, 0.075],
    [246.94, 0.11, 0.2, 0.075],
  ],
};

function toneOf(tone) {
  return PURR_TONES[tone] && Object.prototype.hasOwnProperty.call(PURR_TONES, tone) ? PURR_TONES[tone] : PURR_TONES.normal;
}

// The bytes behind a base64 text.
function base64Bytes(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
  const bin = globalThis.atob(text);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

// The samples of a RIFF/WAVE file in the one form the sound generator writes:
// PCM, one channel, 16 bits. Anything else, or a file cut short, throws.
export function readWav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at) => String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
  if (bytes.length < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') throw new Error('not a RIFF/WAVE file');
  let format = null;
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = tag(at);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (body + size > bytes.length) throw new Error(`WAV chunk "${id}" is cut short`);
    if (id === 'fmt ') {
      if (size < 16) throw new Error('WAV format chunk is cut short');
      format = {
        code: view.getUint16(body, true),
        channels: view.getUint16(body + 2, true),
        sampleRate: view.getUint32(body + 4, true),
        bits: view.getUint16(body + 14, true),
      };
      if (format.code !== 1 || format.channels !== 1 || format.bits !== 16 || !(format.sampleRate > 0)) {
        throw new Error(`WAV is not 16-bit mono PCM (format ${format.code}, ${format.channels} channels, ${format.bits} bits, ${format.sampleRate} Hz)`);
      }
    } else if (id === 'data') {
      if (!format) throw new Error('WAV data before its format');
      if (size % 2 !== 0 || size === 0) throw new Error(`WAV data of ${size} bytes is not whole 16-bit samples`);
      // A copy is aligned for the 16-bit view; the engines this runs in are
      // little-endian, as WAV is.
      const pcm = new Int16Array(new Uint8Array(bytes.subarray(body, body + size)).buffer);
      const samples = new Float32Array(pcm.length);
      for (let i = 0; i < pcm.length; i++) samples[i] = pcm[i] / 32768;
      return { sampleRate: format.sampleRate, samples };
    }
    at = body + size + (size % 2);
  }
  throw new Error('WAV has no data');
}

// Decodes with either form of decodeAudioData (callbacks or promise).
function decodeAudio(ctx, arrayBuffer) {
  return new Promise((resolve, reject) => {
    let settled = false;
    const ok = (buffer) => {
      if (!settled) {
        settled = true;
        resolve(buffer);
      }
    };
    const fail = (err) => {
      if (!settled) {
        settled = true;
        reject(err || new Error('decodeAudioData failed'));
      }
    };
    try {
      const p = ctx.decodeAudioData(arrayBuffer, ok, fail);
      if (p && typeof p.then === 'function') p.then(ok, fail);
    } catch (err) {
      fail(err);
    }
  });
}

function safeDisconnect(node) {
  try {
    node?.disconnect();
  } catch {
    /* already disconnected */
  }
}

// Cross-fades the loop's start with the material after its end (equal power),
// so the loop repeats without a click.
function crossFadeLoop(out, src, start, loopLen, fade) {
  for (let i = 0; i < fade; i++) {
    const a = (i / fade) * (Math.PI / 2);
    const tail = start + loopLen + i < src.length ? src[start + loopLen + i] : 0;
    out[i] = out[i] * Math.sin(a) + tail * Math.cos(a);
  }
}

export class PetSoundEngine {
  // env.window: the page's window (default: globalThis.window when there is one);
  // env.sounds: the recordings, there from the start (default: none until
  // loadSounds has brought them); env.loadSounds: what loads them (default: the
  // generated sound data module).
  constructor(env = {}) {
    this.env = env;
    this.soundData = env.sounds ?? null;
    this.soundLoad = null;
    this.soundLoadFailed = false;
    this.waitingClicks = [];
    this.ctx = null;
    this.enabled = true;
    this.typingSoundEnabled = false;
    this.graphReady = false;
    this.masterGain = null;
    this.purrFilter = null;
    this.purrSource = null;
    this.purrBuffer = null;
    this.purrFallbackBuffer = null;
    this.purrDecodePromise = null;
    this.purrDecodeFailedCtx = null;
    this.purrStopTimer = null;
    this.suspendTimer = null;
    this.currentIntensity = 0;
    this.currentPurrTone = 'normal';
    this.deviceWatcherAttached = false;
    this.rebuildTimer = null;
    this.typingBuffers = null;
    this.typingReadFailedCtx = null;
    this.keyDownIndex = 0;
    this.keyUpIndex = 0;
    this.spaceIndex = 0;
  }

  get window() {
    if ('window' in this.env) return this.env.window;
    return typeof globalThis.window !== 'undefined' ? globalThis.window : null;
  }

  // Loads the recordings once; a promise of them. When they arrive, a purr that
  // waited for them starts and the clicks that did are played.
  loadSounds() {
    if (this.soundData) return Promise.resolve(this.soundData);
    if (!this.soundLoad) {
      const load = this.env.loadSounds ?? importSoundData;
      this.soundLoad = Promise.resolve()
        .then(load)
        .then(
          (data) => {
            this.soundData = data;
            this.soundsArrived();
            return data;
          },
          (err) => {
            this.soundLoadFailed = true;
            console.warn('The pet\'s sound recordings could not be loaded; it purrs its synthetic purr and clicks are not heard:', err);
            this.soundsArrived();
            throw err;
          },
        );
      this.soundLoad.catch(() => {});
    }
    return this.soundLoad;
  }

  // The recordings if they are here; otherwise starts loading them (once) and
  // says null.
  soundsOrLoad() {
    if (!this.soundData && !this.soundLoadFailed) this.loadSounds();
    return this.soundData;
  }

  // Whether a sound that needs the recordings should wait for them.
  soundsPending() {
    return !this.soundData && !this.soundLoadFailed;
  }

  soundsArrived() {
    try {
      const ctx = this.ctx;
      if (ctx && this.enabled && this.currentIntensity > 0.01 && this.graphReady && !this.purrSource) {
        this.startPurrLoopIfNeeded(ctx, true);
        this.applyPurrParams(ctx, this.currentIntensity, this.currentPurrTone, 0.14);
      }
      const waiting = this.waitingClicks;
      this.waitingClicks = [];
      for (const click of waiting) this.playTypingSlot(...click);
    } catch {
      /* audio errors never reach the renderers */
    }
  }

  // ---- context and graph -------------------------------------------------

  ensureAudioContext() {
    if (!this.enabled && !this.typingSoundEnabled) return null;
    const win = this.window;
    if (!win) return null;
    if (this.ctx && this.ctx.state === 'closed') this.teardown();
    if (!this.ctx) {
      const Ctor = win.AudioContext || win.webkitAudioContext;
      if (!Ctor) return null;
      let ctx;
      try {
        ctx = new Ctor();
      } catch {
        return null;
      }
      this.ctx = ctx;
      ctx.onstatechange = () => {
        if (this.ctx === ctx && (ctx.state === 'closed' || ctx.state === 'interrupted')) this.scheduleRebuild();
      };
      this.attachDeviceWatcher();
    }
    const ctx = this.ctx;
    if (ctx.state === 'closed') return null;
    if (!(Number.isFinite(ctx.sampleRate) && ctx.sampleRate > 0)) {
      this.teardown();
      return null;
    }
    if (ctx.state === 'suspended') this.resume(ctx);
    this.suspendWhenQuiet();
    return ctx;
  }

  // (Re)arms the suspend of a context nobody has used for SUSPEND_AFTER_MS.
  suspendWhenQuiet() {
    if (this.suspendTimer !== null) runtime.clearTimer(this.suspendTimer);
    this.suspendTimer = runtime.setTimer(() => {
      this.suspendTimer = null;
      const ctx = this.ctx;
      // A purr loops until it is stopped, which arms this again.
      if (!ctx || ctx.state !== 'running' || this.purrSource) return;
      try {
        const p = ctx.suspend();
        if (p && typeof p.catch === 'function') p.catch(() => {});
      } catch {
        /* suspending is best effort */
      }
    }, SUSPEND_AFTER_MS);
  }

  resume(ctx) {
    try {
      const p = ctx.resume();
      if (p && typeof p.catch === 'function') p.catch(() => {});
    } catch {
      /* resuming is best effort */
    }
  }

  attachDeviceWatcher() {
    if (this.deviceWatcherAttached) return;
    const devices = this.window?.navigator?.mediaDevices;
    if (!devices || typeof devices.addEventListener !== 'function') return;
    try {
      devices.addEventListener('devicechange', () => this.scheduleRebuild());
      this.deviceWatcherAttached = true;
    } catch {
      /* try again with the next context */
    }
  }

  scheduleRebuild() {
    if (this.rebuildTimer !== null) return;
    this.rebuildTimer = runtime.setTimer(() => {
      this.rebuildTimer = null;
      this.rebuild();
    }, REBUILD_DELAY_MS);
  }

  teardown() {
    this.stopPurrSource();
    if (this.suspendTimer !== null) {
      runtime.clearTimer(this.suspendTimer);
      this.suspendTimer = null;
    }
    safeDisconnect(this.purrFilter);
    safeDisconnect(this.masterGain);
    this.purrFilter = null;
    this.masterGain = null;
    this.graphReady = false;
    this.purrBuffer = null;
    this.purrFallbackBuffer = null;
    this.purrDecodePromise = null;
    this.purrDecodeFailedCtx = null;
    this.typingBuffers = null;
    this.typingReadFailedCtx = null;
    const old = this.ctx;
    this.ctx = null;
    if (old) {
      old.onstatechange = null;
      try {
        const p = old.close();
        if (p && typeof p.catch === 'function') p.catch(() => {});
      } catch {
        /* closing is best effort */
      }
    }
  }

  stopPurrSource() {
    if (this.purrStopTimer !== null) {
      runtime.clearTimer(this.purrStopTimer);
      this.purrStopTimer = null;
    }
    const src = this.purrSource;
    this.purrSource = null;
    if (src) {
      try {
        src.stop();
      } catch {
        /* never started or already stopped */
      }
      safeDisconnect(src);
      if (this.ctx) this.suspendWhenQuiet();
    }
  }

  rebuild() {
    if (!this.ctx) return;
    try {
      const level = this.enabled ? this.currentIntensity : 0;
      const tone = this.currentPurrTone;
      this.teardown();
      if (level > 0.01 && this.ensurePurrGraph()) {
        this.startPurrLoopIfNeeded(this.ctx, true);
        this.applyPurrParams(this.ctx, level, tone, 0.05);
      }
      if (this.typingSoundEnabled) this.prewarmTypingBuffers();
    } catch {
      /* a failed rebuild leaves the engine quiet until the next call */
    }
  }

  ensurePurrGraph() {
    if (!this.enabled) return false;
    const ctx = this.ensureAudioContext();
    if (!ctx) return false;
    if (this.graphReady) return ctx.state !== 'closed';
    try {
      const filter = ctx.createBiquadFilter();
      filter.type = 'lowpass';
      filter.frequency.value = 3400;
      filter.Q.value = 0.7;
      const gain = ctx.createGain();
      gain.gain.value = SILENT;
      filter.connect(gain);
      gain.connect(ctx.destination);
      this.purrFilter = filter;
      this.masterGain = gain;
      this.graphReady = true;
      return true;
    } catch {
      this.teardown();
      return false;
    }
  }

  // ---- purr ---------------------------------------------------------------

  prewarmPurrBuffer() {
    const ctx = this.ctx;
    if (!ctx || this.purrBuffer || this.purrDecodePromise || this.purrDecodeFailedCtx === ctx) return;
    const sounds = this.soundsOrLoad();
    if (!sounds) return;
    const { PURR_WAV_BASE64: wav, PURR_MP3_BASE64: mp3 } = sounds;
    if (wav) {
      try {
        const { samples, sampleRate } = readWav(base64Bytes(wav));
        this.purrBuffer = PetSoundEngine.buildSeamlessPurrBuffer(ctx, samples, sampleRate);
        return;
      } catch {
        /* the MP3 is decoded instead */
      }
    }
    let bytes;
    try {
      bytes = base64Bytes(mp3);
    } catch {
      this.purrDecodeFailedCtx = ctx;
      return;
    }
    const promise = decodeAudio(ctx, bytes.buffer).then(
      (decoded) => {
        if (this.ctx !== ctx) return;
        this.purrDecodePromise = null;
        this.purrBuffer = PetSoundEngine.buildSeamlessPurrBuffer(ctx, decoded.getChannelData(0), decoded.sampleRate);
        if (this.enabled && this.currentIntensity > 0.01 && this.graphReady) {
          this.stopPurrSource();
          this.startPurrLoopIfNeeded(ctx, true);
          this.applyPurrParams(ctx, this.currentIntensity, this.currentPurrTone, 0.08);
        }
      },
      () => {
        if (this.ctx !== ctx) return;
        this.purrDecodePromise = null;
        this.purrDecodeFailedCtx = ctx;
      },
    );
    this.purrDecodePromise = promise;
    promise.catch(() => {});
  }

  // A loop of the recorded purr (samples s at rate R).
  static buildSeamlessPurrBuffer(ctx, s, R) {
    const L = s.length;
    const trim = Math.min(Math.floor(0.12 * R), Math.floor(0.08 * L));
    const body = Math.max(1024, L - 2 * trim);
    const fade = Math.min(Math.floor(0.55 * R), Math.floor(0.22 * body));
    const N = Math.max(512, body - fade);
    const buffer = ctx.createBuffer(1, N, R);
    const out = buffer.getChannelData(0);
    for (let i = 0; i < N; i++) out[i] = trim + i < L ? s[trim + i] : 0;
    crossFadeLoop(out, s, trim, N, fade);
    return buffer;
  }

  static buildGlottalFallbackBuffer(ctx) {
    const R = ctx.sampleRate;
    const cycle = 1.85;
    const length = Math.max(2048, Math.floor(3.7 * R));
    const sig = new Float32Array(length);
    let a = 0, j = 0, f = 0, n = 0, h = 0, r = 0, g = 0;
    for (let q = 0; q < length; q++) {
      const b = ((q / R) % cycle) / cycle;
      let E = 0.05;
      const second = b >= 0.52 && b < 0.95;
      if (b < 0.46) E = 0.86 * Math.sin((b / 0.46) * Math.PI) ** 0.65;
      else if (second) E = Math.sin(((b - 0.52) / 0.43) * Math.PI) ** 0.58;
      j = 0.9992 * j + 0.045 * randomBetween(-1, 1);
      a += ((second ? 27.6 : 25.2) + 1.4 * j) / R;
      a -= Math.floor(a);
      let x = 0;
      if (a < 0.38) x = 0.5 * (1 - Math.cos((Math.PI * a) / 0.38));
      else if (a < 0.54) x = Math.cos((0.5 * Math.PI * (a - 0.38)) / 0.16);
      const c = a > 0.48 && a < 0.62 ? 0.3 * Math.sin(((a - 0.48) / 0.14) * Math.PI) : 0;
      const v = randomBetween(-1, 1) * (0.07 + 0.14 * x) * (second ? 1.15 : 0.85);
      const w = ((x - 0.28) * 1.15 + c + v) * E;
      f += (w - f) * 0.065;
      n += (f - n) * 0.11;
      h += (w - h) * 0.24;
      const z = 1.55 * n + 0.48 * (h - n);
      r = 0.996 * (r + z - g);
      g = z;
      sig[q] = r;
    }
    const d = Math.min(Math.floor(0.35 * R), Math.floor(0.2 * length));
    const N = length - d;
    const buffer = ctx.createBuffer(1, N, R);
    const out = buffer.getChannelData(0);
    for (let i = 0; i < N; i++) out[i] = sig[i];
    crossFadeLoop(out, sig, 0, N, d);
    let sum = 0;
    for (let i = 0; i < N; i++) sum += out[i] * out[i];
    const scale = 0.14 / Math.sqrt(sum / N + 1e-12);
    for (let i = 0; i < N; i++) out[i] = Math.min(0.92, Math.max(-0.92, out[i] * scale));
    return buffer;
  }

  startPurrLoopIfNeeded(ctx, randomOffset) {
    if (this.purrStopTimer !== null) {
      runtime.clearTimer(this.purrStopTimer);
      this.purrStopTimer = null;
    }
    if (this.purrSource || !this.purrFilter) return;
    this.prewarmPurrBuffer();
    let buffer = this.purrBuffer;
    if (!buffer && this.soundsPending()) return;
    if (!buffer) {
      if (!this.purrFallbackBuffer) this.purrFallbackBuffer = PetSoundEngine.buildGlottalFallbackBuffer(ctx);
      buffer = this.purrFallbackBuffer;
    }
    const src = ctx.createBufferSource();
    src.buffer = buffer;
    src.loop = true;
    src.playbackRate.value = toneOf(this.currentPurrTone).rate;
    src.connect(this.purrFilter);
    const offset = randomOffset && buffer.duration > 0.25 ? runtime.random() * (buffer.duration - 0.15) : 0;
    src.start(0, offset);
    this.purrSource = src;
  }

  applyPurrParams(ctx, level, tone, timeConstant) {
    if (!this.masterGain || !Number.isFinite(ctx?.currentTime)) return;
    const t = ctx.currentTime;
    const spec = toneOf(tone);
    const target = level <= 0.01 ? SILENT : level * spec.level;
    this.masterGain.gain.setTargetAtTime(target, t, timeConstant);
    this.purrFilter?.frequency.setTargetAtTime(spec.filterHz, t, 0.12);
    this.purrSource?.playbackRate.setTargetAtTime(spec.rate, t, 0.12);
  }

  setPurrIntensity(level, tone = 'normal') {
    try {
      const l = this.enabled ? Math.min(1, Math.max(0, Number(level) || 0)) : 0;
      if (l <= 0.01 && !this.graphReady) {
        this.currentIntensity = l;
        return;
      }
      if (Math.abs(l - this.currentIntensity) < 0.005 && tone === this.currentPurrTone) return;
      const wasSilent = this.currentIntensity <= 0.01;
      this.currentIntensity = l;
      this.currentPurrTone = tone;
      if (l > 0.01 && !this.ensurePurrGraph()) return;
      const ctx = this.ctx;
      if (!ctx || !this.masterGain || ctx.state === 'closed') return;
      if (l > 0.01) {
        if (ctx.state === 'suspended') this.resume(ctx);
        this.startPurrLoopIfNeeded(ctx, wasSilent);
        this.applyPurrParams(ctx, l, tone, 0.14);
      } else {
        this.applyPurrParams(ctx, 0, tone, 0.22);
        if (this.purrSource && this.purrStopTimer === null) {
          this.purrStopTimer = runtime.setTimer(() => {
            this.purrStopTimer = null;
            if (this.currentIntensity <= 0.01) this.stopPurrSource();
          }, PURR_STOP_DELAY_MS);
        }
      }
    } catch {
      /* audio errors never reach the renderers */
    }
  }

  // ---- switches -----------------------------------------------------------

  setEnabled(on) {
    const next = !!on;
    if (!next && this.enabled) this.setPurrIntensity(0);
    this.enabled = next;
  }

  setTypingSoundEnabled(on) {
    this.typingSoundEnabled = !!on;
    if (this.typingSoundEnabled) {
      if (!this.typingBuffers) {
        this.typingReadFailedCtx = null;
        this.prewarmTypingBuffers();
      }
    } else {
      this.typingBuffers = null;
      this.waitingClicks = [];
    }
  }

  // ---- clicks -------------------------------------------------------------

  // Reads the clicks for the context if the recordings are here; `load` starts
  // loading them if they are not (only a click about to play does).
  prewarmTypingBuffers(load = false) {
    if (!this.typingSoundEnabled) return;
    const ctx = this.ensureAudioContext();
    if (!ctx || this.typingBuffers || this.typingReadFailedCtx === ctx) return;
    const sounds = load ? this.soundsOrLoad() : this.soundData;
    if (!sounds) return;
    const found = new Map();
    for (const [name, text] of Object.entries(sounds.TYPING_SAMPLES ?? {})) {
      try {
        const { samples, sampleRate } = readWav(base64Bytes(text));
        const buffer = ctx.createBuffer(1, samples.length, sampleRate);
        buffer.copyToChannel(samples, 0);
        found.set(name, buffer);
      } catch {
        /* a sample that cannot be read is not heard */
      }
    }
    if (found.size) this.typingBuffers = found;
    else this.typingReadFailedCtx = ctx;
  }

  playTypingSlot(name, gain, rate, pan) {
    if (!this.typingSoundEnabled) return;
    try {
      const ctx = this.ensureAudioContext();
      if (!ctx || !Number.isFinite(ctx.currentTime)) return;
      if (!this.typingBuffers) this.prewarmTypingBuffers(true);
      if (!this.typingBuffers && this.soundsPending()) {
        if (this.waitingClicks.length < MAX_WAITING_CLICKS) this.waitingClicks.push([name, gain, rate, pan]);
        return;
      }
      const buffer = this.typingBuffers?.get(name);
      if (!buffer) return;
      const src = ctx.createBufferSource();
      src.buffer = buffer;
      src.playbackRate.value = rate;
      const g = ctx.createGain();
      g.gain.value = gain;
      src.connect(g);
      const p = Number.isFinite(pan) ? Math.min(0.38, Math.max(-0.38, pan)) : 0;
      let panner = null;
      if (Math.abs(p) > 0.001 && typeof ctx.createStereoPanner === 'function') {
        panner = ctx.createStereoPanner();
        panner.pan.value = p;
        g.connect(panner);
        panner.connect(ctx.destination);
      } else {
        g.connect(ctx.destination);
      }
      src.onended = () => {
        safeDisconnect(src);
        safeDisconnect(g);
        safeDisconnect(panner);
      };
      src.start();
    } catch {
      /* a failed click is just not heard */
    }
  }

  playKeyDown(vk, pan = 0) {
    if (!this.typingSoundEnabled) return;
    let name;
    if (vk === 32) {
      name = this.spaceIndex % 2 === 0 ? 'space0' : 'space1';
      this.spaceIndex++;
    } else if (vk === 13 || vk === 269) name = 'enter';
    else if (vk === 8) name = 'backspace';
    else {
      name = KEYDOWN_SAMPLE_NAMES[this.keyDownIndex % KEYDOWN_SAMPLE_NAMES.length];
      this.keyDownIndex++;
    }
    this.playTypingSlot(name, 0.58 * randomBetween(0.93, 1.05), randomBetween(0.985, 1.015), pan);
  }

  playKeyUp(vk, pan = 0) {
    if (!this.typingSoundEnabled) return;
    let name;
    if (vk === 32) name = 'space_up';
    else if (vk === 13 || vk === 269) name = 'enter_up';
    else {
      name = KEYUP_SAMPLE_NAMES[this.keyUpIndex % KEYUP_SAMPLE_NAMES.length];
      this.keyUpIndex++;
    }
    this.playTypingSlot(name, 0.52 * randomBetween(0.93, 1.05), randomBetween(0.985, 1.015), pan);
  }

  playMouseDown(button) {
    if (!this.typingSoundEnabled) return;
    const other = button === 'right' || button === 'middle';
    this.playTypingSlot(
      other ? 'mouse_down1' : 'mouse_down0',
      0.44 * randomBetween(0.94, 1.04),
      other ? randomBetween(0.96, 0.99) : randomBetween(0.985, 1.015),
      0.24,
    );
  }

  playMouseUp() {
    if (!this.typingSoundEnabled) return;
    this.playTypingSlot('mouse_up0', 0.48 * randomBetween(0.94, 1.04), randomBetween(0.985, 1.015), 0.24);
  }

  // ---- one-shots ----------------------------------------------------------

  // The context for a one-shot, or null when sound is off or unavailable.
  oneShotContext() {
    if (!this.enabled || !this.ensurePurrGraph()) return null;
    const ctx = this.ctx;
    if (!ctx || ctx.state === 'closed' || !Number.isFinite(ctx.currentTime) || !(ctx.sampleRate > 0)) return null;
    if (ctx.state === 'suspended') this.resume(ctx);
    return ctx;
  }

  // An enveloped oscillator: frequency points [[hz, time], ...] (exponential glides).
  tone(ctx, type, freqs, t, peak, peakAt, endAt, stopAt) {
    const osc = ctx.createOscillator();
    osc.type = type;
    osc.frequency.setValueAtTime(freqs[0][0], t);
    for (const [hz, at] of freqs.slice(1)) osc.frequency.exponentialRampToValueAtTime(hz, at);
    const g = ctx.createGain();
    this.envelope(g, t, peak, peakAt, endAt);
    osc.connect(g);
    g.connect(ctx.destination);
    osc.onended = () => {
      safeDisconnect(osc);
      safeDisconnect(g);
    };
    osc.start(t);
    osc.stop(stopAt);
  }

  envelope(g, t, peak, peakAt, endAt) {
    g.gain.setValueAtTime(SILENT, t);
    g.gain.linearRampToValueAtTime(peak, peakAt);
    g.gain.exponentialRampToValueAtTime(SILENT, endAt);
  }

  playBoopSneeze() {
    try {
      const ctx = this.oneShotContext();
      if (!ctx) return;
      const t = ctx.currentTime + 0.008;
      this.tone(ctx, 'sine', [[520, t], [780, t + 0.045], [420, t + 0.11]], t, 0.075, t + 0.014, t + 0.12, t + 0.14);
      const u = t + 0.3;
      const R = ctx.sampleRate;
      const count = Math.max(1, Math.floor(0.14 * R));
      const buffer = ctx.createBuffer(1, count, R);
      const data = buffer.getChannelData(0);
      for (let i = 0; i < count; i++) data[i] = randomBetween(-1, 1) * Math.exp(-i / (0.45 * count));
      const src = ctx.createBufferSource();
      src.buffer = buffer;
      const bp = ctx.createBiquadFilter();
      bp.type = 'bandpass';
      bp.Q.value = 1.4;
      bp.frequency.setValueAtTime(2400, u);
      bp.frequency.exponentialRampToValueAtTime(1100, u + 0.11);
      const g = ctx.createGain();
      this.envelope(g, u, 0.085, u + 0.015, u + 0.12);
      src.connect(bp);
      bp.connect(g);
      g.connect(ctx.destination);
      src.onended = () => {
        safeDisconnect(src);
        safeDisconnect(bp);
        safeDisconnect(g);
      };
      src.start(u);
      src.stop(u + 0.14);
    } catch {
      /* silent on audio errors */
    }
  }

  playTailFlick(angry = false) {
    try {
      const ctx = this.oneShotContext();
      if (!ctx) return;
      const t = ctx.currentTime + 0.006;
      if (angry) this.tone(ctx, 'triangle', [[340, t], [210, t + 0.085]], t, 0.09, t + 0.012, t + 0.105, t + 0.12);
      else this.tone(ctx, 'sine', [[460, t], [690, t + 0.085]], t, 0.06, t + 0.012, t + 0.105, t + 0.12);
    } catch {
      /* silent on audio errors */
    }
  }

  playSoftLand() {
    try {
      const ctx = this.oneShotContext();
      if (!ctx) return;
      const t = ctx.currentTime + 0.005;
      this.tone(ctx, 'sine', [[165, t], [88, t + 0.095]], t, 0.08, t + 0.012, t + 0.11, t + 0.125);
    } catch {
      /* silent on audio errors */
    }
  }

  playAgentNotice(kind) {
    try {
      const ctx = this.oneShotContext();
      if (!ctx) return;
      const s = ctx.currentTime + 0.01;
      const notes = kind === 'done' || kind === 'waiting' ? NOTICE_NOTES[kind] : NOTICE_NOTES.error;
      const wave = kind === 'error' ? 'triangle' : 'sine';
      for (const [f, d, l, p] of notes) {
        const at = s + d;
        this.tone(ctx, wave, [[f, at]], at, p, at + 0.018, at + l, at + l + 0.02);
      }
    } catch {
      /* silent on audio errors */
    }
  }
}

export const petSound = new PetSoundEngine();
