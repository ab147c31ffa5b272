// A recording fake of the Web Audio interface: every node, connection, start,
// stop and parameter automation is logged, so sound routing can be checked
// without a browser. Decoding reads WAV headers for real lengths; any other
// data decodes to a 7.4 s buffer at 22.05 kHz unless told to fail.

export class FakeParam {
  constructor(value) {
    this.value = value;
    this.events = [];
  }
  setValueAtTime(v, t) { this.events.push(['set', v, t]); }
  linearRampToValueAtTime(v, t) { this.events.push(['linear', v, t]); }
  exponentialRampToValueAtTime(v, t) { this.events.push(['exp', v, t]); }
  setTargetAtTime(v, t, tc) { this.events.push(['target', v, t, tc]); }
  last() { return this.events[this.events.length - 1]; }
}

export class FakeBuffer {
  constructor(channels, length, sampleRate) {
    this.numberOfChannels = channels;
    this.length = length;
    this.sampleRate = sampleRate;
    this.duration = length / sampleRate;
    this.data = Array.from({ length: channels }, () => new Float32Array(length));
  }
  getChannelData(i) { return this.data[i]; }
  copyToChannel(source, i, at = 0) { this.data[i].set(source, at); }
}

class FakeNode {
  constructor(ctx, kind) {
    this.ctx = ctx;
    this.kind = kind;
    this.outputs = [];
    this.disconnected = false;
    ctx.nodes.push(this);
  }
  connect(node) { this.outputs.push(node); return node; }
  disconnect() { this.disconnected = true; this.outputs = []; }
}

class FakeSource extends FakeNode {
  constructor(ctx, kind) {
    super(ctx, kind);
    this.started = null;
    this.stopped = null;
    this.onended = null;
  }
  start(when = 0, offset = 0) { this.started = { when, offset }; }
  stop(when = 0) { this.stopped = { when }; }
}

export class FakeAudioContext {
  static instances = [];
  static failDecode = () => false; // (bytes) => boolean
  static decodeStyle = 'promise'; // or 'callback'
  constructor() {
    this.state = 'running';
    this.sampleRate = 48000;
    this.currentTime = 1;
    this.nodes = [];
    this.destination = { kind: 'destination' };
    this.onstatechange = null;
    this.closed = false;
    this.resumes = 0;
    this.suspends = 0;
    this.decodes = 0;
    FakeAudioContext.instances.push(this);
  }
  createGain() { const n = new FakeNode(this, 'gain'); n.gain = new FakeParam(1); return n; }
  createBiquadFilter() {
    const n = new FakeNode(this, 'biquad');
    n.type = 'lowpass'; n.frequency = new FakeParam(350); n.Q = new FakeParam(1);
    return n;
  }
  createStereoPanner() { const n = new FakeNode(this, 'panner'); n.pan = new FakeParam(0); return n; }
  createBufferSource() {
    const n = new FakeSource(this, 'bufferSource');
    n.buffer = null; n.loop = false; n.playbackRate = new FakeParam(1);
    return n;
  }
  createOscillator() {
    const n = new FakeSource(this, 'oscillator');
    n.type = 'sine'; n.frequency = new FakeParam(440);
    return n;
  }
  createBuffer(ch, len, rate) { return new FakeBuffer(ch, len, rate); }
  resume() { this.resumes++; this.state = 'running'; return Promise.resolve(); }
  suspend() { this.suspends++; this.state = 'suspended'; return Promise.resolve(); }
  close() { this.closed = true; this.state = 'closed'; return Promise.resolve(); }
  setState(state) { this.state = state; this.onstatechange?.(); }
  decodeAudioData(arrayBuffer, ok, fail) {
    this.decodes++;
    const bytes = new Uint8Array(arrayBuffer);
    const failing = FakeAudioContext.failDecode(bytes);
    let buffer = null;
    if (!failing) {
      const isWav = bytes[0] === 0x52 && bytes[1] === 0x49 && bytes[2] === 0x46 && bytes[3] === 0x46;
      if (isWav) {
        const view = new DataView(arrayBuffer);
        const rate = view.getUint32(24, true);
        const samples = (bytes.length - 44) / 2;
        buffer = new FakeBuffer(1, samples, rate);
        for (let i = 0; i < samples; i++) buffer.data[0][i] = view.getInt16(44 + 2 * i, true) / 32768;
      } else {
        buffer = new FakeBuffer(1, Math.round(7.4 * 22050), 22050);
        for (let i = 0; i < buffer.length; i++) buffer.data[0][i] = Math.sin(i * 0.01) * 0.5;
      }
    }
    if (FakeAudioContext.decodeStyle === 'callback') {
      queueMicrotask(() => (failing ? fail?.() : ok?.(buffer)));
      return undefined;
    }
    return failing ? Promise.reject(new Error('bad data')) : Promise.resolve(buffer);
  }
  // helpers for tests
  ofKind(kind) { return this.nodes.filter((n) => n.kind === kind); }
}

export function fakeWindow() {
  const listeners = [];
  return {
    AudioContext: FakeAudioContext,
    navigator: {
      mediaDevices: {
        addEventListener: (name, fn) => listeners.push([name, fn]),
      },
    },
    fireDeviceChange() {
      for (const [name, fn] of listeners) if (name === 'devicechange') fn();
    },
    listeners,
  };
}

export function resetFakeAudio() {
  FakeAudioContext.instances = [];
  FakeAudioContext.failDecode = () => false;
  FakeAudioContext.decodeStyle = 'promise';
}

// Lets pending promise callbacks (decodes) run.
export async function settle() {
  for (let i = 0; i < 10; i++) await new Promise((r) => setImmediate(r));
}
