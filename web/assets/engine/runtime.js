// The page's sources of time and chance, behind one object that tests replace.
//
// Both renderers and the sound engine read the monotonic clock, ask for
// animation frames, set timers and draw random numbers only through `runtime`,
// so a test can install a virtual clock and a seeded random source and run
// the engines frame by frame without a browser.
//
//   runtime.now()                 monotonic milliseconds
//   runtime.requestFrame(cb)      animation frame; cb(timestampMs); returns an id
//   runtime.cancelFrame(id)
//   runtime.setTimer(fn, ms)      one-shot timer; returns an id
//   runtime.clearTimer(id)
//   runtime.nextTask(fn)          fn in a task of its own, after the tasks (input
//                                 among them) already queued
//   runtime.random()              uniform in [0, 1)
//   runtime.localHour()           hour of the local wall clock, 0..23
//
// `installRuntime(impl)` swaps the implementation (all fields optional; missing
// ones keep the browser's), `resetRuntime()` restores the browser's.
// `createVirtualRuntime(opts)` builds a deterministic one for tests.

const g = globalThis;

// A message to itself is the page's way to a task of its own without a timer's
// least delay, which nested timers (a frame loop's) get.
function nextTaskOf() {
  if (typeof g.MessageChannel !== 'function') return (fn) => g.setTimeout(fn, 0);
  const due = [];
  let channel = null;
  return (fn) => {
    if (!channel) {
      channel = new g.MessageChannel();
      channel.port1.onmessage = () => due.shift()?.();
      // Under Node (tests) a listening port would keep the process alive.
      channel.port1.unref?.();
    }
    due.push(fn);
    channel.port2.postMessage(0);
  };
}

function browserImpl() {
  return {
    now: () => (g.performance && typeof g.performance.now === 'function' ? g.performance.now() : Date.now()),
    requestFrame: (cb) =>
      typeof g.requestAnimationFrame === 'function'
        ? g.requestAnimationFrame(cb)
        : g.setTimeout(() => cb(runtime.now()), 16),
    cancelFrame: (id) =>
      typeof g.cancelAnimationFrame === 'function' ? g.cancelAnimationFrame(id) : g.clearTimeout(id),
    setTimer: (fn, ms) => g.setTimeout(fn, ms),
    clearTimer: (id) => g.clearTimeout(id),
    nextTask: nextTaskOf(),
    random: () => Math.random(),
    localHour: () => new Date().getHours(),
  };
}

let impl = browserImpl();

export const runtime = {
  now: () => impl.now(),
  requestFrame: (cb) => impl.requestFrame(cb),
  cancelFrame: (id) => impl.cancelFrame(id),
  setTimer: (fn, ms) => impl.setTimer(fn, ms),
  clearTimer: (id) => impl.clearTimer(id),
  nextTask: (fn) => impl.nextTask(fn),
  random: () => impl.random(),
  localHour: () => impl.localHour(),
};

export function installRuntime(replacement) {
  impl = { ...browserImpl(), ...replacement };
}

export function resetRuntime() {
  impl = browserImpl();
}

// Runs one frame's work for a renderer's loop. A frame that throws must not end
// the animation for good: the error goes to the console (only when it differs
// from the last one reported, so a fault repeated every frame does not flood the
// log) and the caller schedules its next frame as usual. Returns whether the work finished.
export function runFrameGuarded(owner, name, work) {
  try {
    work();
    return true;
  } catch (error) {
    const text = String((error && error.stack) || error);
    if (owner.lastFrameError !== text) {
      owner.lastFrameError = text;
      console.error(`${name}: a frame failed`, error);
    }
    return false;
  }
}

// Uniform value in [lo, hi) from the runtime's random source.
export function randomBetween(lo, hi) {
  return lo + (hi - lo) * runtime.random();
}

// The items of a list (particles, key bubbles, button badges: each made at
// `createdAt` to last `lifetime` ms) still alive at `now`, as a new list. A loop
// rather than a filter with a callback made each frame, which the engine's
// optimised code, betting on the callback it saw before, keeps throwing away.
export function stillShown(items, now) {
  const out = [];
  for (const item of items) if (now - item.createdAt < item.lifetime) out.push(item);
  return out;
}

// Small fast seeded generator (mulberry32): the same seed gives the same sequence.
export function seededRandom(seed = 1) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A deterministic runtime: time moves only when the test says so. Frames run
// when `advance` passes a display refresh (every `frameMs`), timers when their
// time comes, in time order.
export function createVirtualRuntime({ start = 1000, seed = 1, frameMs = 1000 / 60, hour = 14 } = {}) {
  let now = start;
  let nextId = 1;
  let hourOfDay = hour;
  const timers = new Map(); // id -> { at, fn }
  const frames = new Map(); // id -> cb
  let nextFrameAt = Math.ceil(start / frameMs) * frameMs;
  if (nextFrameAt <= start) nextFrameAt += frameMs;
  const rand = seededRandom(seed);
  const stats = { frameCallbacks: 0, timersFired: 0 };

  const impl = {
    now: () => now,
    requestFrame: (cb) => {
      const id = nextId++;
      frames.set(id, cb);
      return id;
    },
    cancelFrame: (id) => frames.delete(id),
    setTimer: (fn, ms) => {
      const id = nextId++;
      timers.set(id, { at: now + Math.max(0, Number(ms) || 0), fn });
      return id;
    },
    clearTimer: (id) => timers.delete(id),
    nextTask: (fn) => {
      impl.setTimer(fn, 0);
    },
    random: rand,
    localHour: () => hourOfDay,
  };

  function nextTimer() {
    let best = null;
    for (const [id, t] of timers) if (!best || t.at < best.t.at || (t.at === best.t.at && id < best.id)) best = { id, t };
    return best;
  }

  function runFrames() {
    const batch = [...frames.entries()];
    frames.clear();
    for (const [, cb] of batch) {
      stats.frameCallbacks++;
      cb(now);
    }
  }

  // Moves time forward by ms, firing timers and display refreshes on the way.
  function advance(ms) {
    const end = now + ms;
    for (;;) {
      while (nextFrameAt < now) nextFrameAt += frameMs;
      const t = nextTimer();
      const tAt = t ? t.t.at : Infinity;
      const fAt = frames.size ? nextFrameAt : Infinity;
      const at = Math.min(tAt, fAt);
      if (at > end) break;
      now = Math.max(now, at);
      if (tAt <= fAt && t) {
        timers.delete(t.id);
        stats.timersFired++;
        t.t.fn();
      } else {
        while (nextFrameAt <= now) nextFrameAt += frameMs;
        runFrames();
      }
    }
    now = end;
    while (nextFrameAt <= now) nextFrameAt += frameMs;
  }

  return {
    impl,
    advance,
    install() {
      installRuntime(impl);
      return this;
    },
    setHour(h) {
      hourOfDay = h;
    },
    get now() {
      return now;
    },
    pendingTimers: () => timers.size,
    pendingFrames: () => frames.size,
    stats,
  };
}
