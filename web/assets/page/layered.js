// The hand-over to the layered window: where no compositor blends the pet window
// with the desktop, the page sends each changed frame of its 2D canvas to the
// native side, which shows it in a window of its own, and reports where its
// visible controls are, so that the page's window is shown over the pet cut to
// exactly those pieces.

// At most one frame per this many milliseconds; a frame drawn sooner is dropped,
// not delayed (the next drawn frame tries again).
export const FRAME_INTERVAL_MS = 28;
const MIN_SIDE = 8;

// The rows in which a frame differs from the one before it, of the same size:
// [top, bottom) with bottom the row after the last changed one, or null when no
// pixel changed. Reads from both ends only as far as the first difference.
export function changedRows(now, before, width) {
  const n = now.byteLength >> 2;
  const a = new Uint32Array(now.buffer, now.byteOffset, n);
  const b = new Uint32Array(before.buffer, before.byteOffset, n);
  let first = 0;
  while (first < n && a[first] === b[first]) first++;
  if (first === n) return null;
  let last = n - 1;
  while (a[last] === b[last]) last--;
  return [Math.floor(first / width), Math.floor(last / width) + 1];
}

// The rectangle in which a frame differs from the one before it, of the same
// size: [top, bottom, left, right), or null when no pixel changed. Within the
// changed rows each row is read from both ends only as far as the columns
// already known to have changed.
export function changedRect(now, before, width) {
  const rows = changedRows(now, before, width);
  if (!rows) return null;
  const n = now.byteLength >> 2;
  const a = new Uint32Array(now.buffer, now.byteOffset, n);
  const b = new Uint32Array(before.buffer, before.byteOffset, n);
  const [top, bottom] = rows;
  let left = width;
  let right = 0;
  for (let y = top; y < bottom; y++) {
    const o = y * width;
    let x = 0;
    while (x < left && a[o + x] === b[o + x]) x++;
    if (x < left) left = x;
    let r = width - 1;
    while (r >= right && a[o + r] === b[o + r]) r--;
    if (r >= right) right = r + 1;
  }
  return [top, bottom, left, right];
}

// The pixels of columns left..right of rows top..bottom, packed row after row.
function cut(bytes, width, [top, bottom, left, right]) {
  if (left === 0 && right === width) return bytes.subarray(top * width * 4, bottom * width * 4);
  const piece = (right - left) * 4;
  const out = new Uint8Array(piece * (bottom - top));
  for (let y = top; y < bottom; y++) {
    const from = (y * width + left) * 4;
    out.set(bytes.subarray(from, from + piece), (y - top) * piece);
  }
  return out;
}

// The changed pixels of `rect`, coded against the frame before them (the one the
// native side holds), one op after the other over the rectangle's pixels, row
// after row. Each op starts with a byte:
//   0x00-0x3f  the pixel from the table of 64 (where each new pixel goes at its hash)
//   0x40-0x7f  the pixel before it in this place, red, green and blue each moved by
//              -2..1 (two bits each), alpha the same
//   0x80-0xbf  the pixel before it in this place, green moved by -32..31 (six bits),
//              then a byte: red's and blue's moves less green's, -8..7 each (high,
//              low four bits), alpha the same
//   0xc0-0xdf  1..32 times the last pixel coded
//   0xe0-0xf9  1..26 pixels unchanged
//   0xfa       27..282 pixels unchanged: the count less 27 in the next byte
//   0xfb       the red, green and blue before it in this place, then its alpha
//   0xfc       the last pixel coded's red, green and blue, then its alpha
//   0xfe       red, green, blue, alpha
// The last pixel coded starts as clear black, the table as all clear black; a
// pixel's hash is (3 red + 5 green + 7 blue + 11 alpha) mod 64. At rest the pet's
// breath shades its fur by a step or two and moves its outline: a few thousand
// pixels, most of them one or two bytes here. Small bodies stay inside the web
// engine's own message to the native side instead of going through shared memory.
const SKIP_SHORT = 26;
const SKIP_LONG = SKIP_SHORT + 256;
const RUN_MAX = 32;
let opBuffer = new Uint8Array(0);
export function changedOps(now, before, width, [top, bottom, left, right]) {
  const n = now.byteLength >> 2;
  const a = new Uint32Array(now.buffer, now.byteOffset, n);
  const b = new Uint32Array(before.buffer, before.byteOffset, n);
  // An op never takes more than five bytes per pixel.
  const most = (bottom - top) * (right - left) * 5;
  if (opBuffer.length < most) opBuffer = new Uint8Array(most);
  const out = opBuffer;
  const table = new Uint32Array(64);
  let k = 0;
  let last = 0;
  let skip = 0;
  let run = 0;
  for (let y = top; y < bottom; y++) {
    const o = y * width;
    for (let x = left; x < right; x++) {
      const p = a[o + x];
      const q = b[o + x];
      if (p === q) {
        for (; run > 0; run -= RUN_MAX) out[k++] = 0xc0 + Math.min(run, RUN_MAX) - 1;
        run = 0;
        skip++;
        continue;
      }
      for (; skip > SKIP_SHORT; skip -= Math.min(skip, SKIP_LONG)) {
        out[k++] = 0xfa;
        out[k++] = Math.min(skip, SKIP_LONG) - SKIP_SHORT - 1;
      }
      if (skip > 0) out[k++] = 0xe0 + skip - 1;
      skip = 0;
      if (p === last) {
        run++;
        continue;
      }
      for (; run > 0; run -= RUN_MAX) out[k++] = 0xc0 + Math.min(run, RUN_MAX) - 1;
      run = 0;
      const red = p & 255;
      const green = (p >>> 8) & 255;
      const blue = (p >>> 16) & 255;
      const alpha = p >>> 24;
      const hash = (red * 3 + green * 5 + blue * 7 + alpha * 11) & 63;
      if (table[hash] === p) {
        out[k++] = hash;
      } else {
        const dr = red - (q & 255);
        const dg = green - ((q >>> 8) & 255);
        const db = blue - ((q >>> 16) & 255);
        const sameAlpha = alpha === q >>> 24;
        if (sameAlpha && dr >= -2 && dr <= 1 && dg >= -2 && dg <= 1 && db >= -2 && db <= 1) {
          out[k++] = 0x40 | ((dr + 2) << 4) | ((dg + 2) << 2) | (db + 2);
        } else if (sameAlpha && dg >= -32 && dg <= 31 && dr - dg >= -8 && dr - dg <= 7 && db - dg >= -8 && db - dg <= 7) {
          out[k++] = 0x80 | (dg + 32);
          out[k++] = ((dr - dg + 8) << 4) | (db - dg + 8);
        } else if ((p & 0xffffff) === (q & 0xffffff)) {
          out[k++] = 0xfb;
          out[k++] = alpha;
        } else if ((p & 0xffffff) === (last & 0xffffff)) {
          out[k++] = 0xfc;
          out[k++] = alpha;
        } else {
          out[k++] = 0xfe;
          out[k++] = red;
          out[k++] = green;
          out[k++] = blue;
          out[k++] = alpha;
        }
        table[hash] = p;
      }
      last = p;
    }
  }
  for (; run > 0; run -= RUN_MAX) out[k++] = 0xc0 + Math.min(run, RUN_MAX) - 1;
  return out.slice(0, k);
}

// Runs each function given as a task of its own, in order, after the tasks
// already waiting (a message to itself: a timer may be held back).
export function nextTask() {
  const queue = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => queue.shift()();
  return (fn) => {
    queue.push(fn);
    channel.port2.postMessage(0);
  };
}

// While the pet rests its frames come tens of milliseconds apart and change
// little, and every hand-over is a request of its own through the web engine,
// which costs both processes more than the pixels. So a resting frame may wait
// for the next ones: up to HOLD_FRAMES of them, spanning less than HOLD_MS, go
// in one request, each with the time it was drawn after the first, and the
// native side shows them as far apart as they were drawn (the pet's breath shows
// that much later, as smoothly). A frame drawn while the pet answers the user
// goes at once, and the waiting ones with it. The span takes in four frames of
// the sleeping pet (100 ms apart) and five or six of the resting one (44-66 ms):
// a request fewer counts, a resting frame shown later does not, since nothing
// shows it against a clock but the user's own doing, which never waits.
export const HOLD_FRAMES = 6;
export const HOLD_MS = 300;

// Sends the 2D canvas's frames: the first one whole, then what changed since the
// frame before, as the smaller of the rectangle that changed (the bytes being
// columns left..left + columns of rows top.. of the frame, packed) and the ops
// that code the changed pixels within it against the frame before (see
// changedOps). Only the pixels that change travel: every byte crosses from the
// web process to the native one. One frame goes as
// `send(bytes, width, height, top, left, columns, ops)`; several as
// `sendBatch(parts, width, height)`, each part {bytes, top, left, columns, ops,
// at}, `at` the milliseconds after the first part that it is to be shown (all 0:
// at once). While `hold()` says so, frames wait as above. Each send answers a
// promise; a request that did not arrive makes the next frame go whole, since the
// ops hold only against the frame the native side took last. `now()` is the
// performance clock; `setTimer` and `clearTimer` send waiting frames should no
// frame come to send them. `defer(fn)` runs `fn` as a task of its own, after
// whatever the page's main thread had waiting. `changed()`, where the drawing
// can say it, answers the pixel rectangle {x, y, w, h} in which the canvas
// changed since it was last asked (null: nowhere): only that much is read, into
// the frame before, and every read's pixels are garbage for the page's
// collector, which stops the page's main thread (keys included) to clear them.
export function createFrameSender({
  canvas,
  context,
  send,
  sendBatch,
  now,
  hold = () => false,
  setTimer = (fn, ms) => setTimeout(fn, ms),
  clearTimer = (id) => clearTimeout(id),
  defer = nextTask(),
  changed = null,
}) {
  let visible = true;
  let inFlight = false;
  // A frame is being read and coded (over more than one task).
  let taking = false;
  let lastTaken = -Infinity;
  // The pixels the native side holds once the waiting frames have arrived, as far
  // as this page knows: none yet.
  let held = null;
  // A frame's pixels no longer held, reused for the next frame read in part.
  let spare = null;
  // Frames taken and not yet sent, each coded against the one before it.
  let waiting = [];
  let timer = null;

  const stopTimer = () => {
    if (timer !== null) clearTimer(timer);
    timer = null;
  };

  const flush = (atOnce) => {
    stopTimer();
    const parts = waiting;
    waiting = [];
    const { width, height } = held;
    inFlight = true;
    const settle = () => {
      inFlight = false;
    };
    const lost = () => {
      held = null;
      settle();
    };
    try {
      let sent;
      if (parts.length === 1) {
        const p = parts[0];
        sent = send(p.bytes, width, height, p.top, p.left, p.columns, p.ops);
      } else {
        const first = parts[0].t;
        sent = sendBatch(
          parts.map(({ bytes, top, left, columns, ops, t }) => ({
            bytes, top, left, columns, ops, at: atOnce ? 0 : Math.max(0, Math.round(t - first)),
          })),
          width,
          height,
        );
      }
      Promise.resolve(sent).then(settle, lost);
    } catch {
      lost();
    }
  };

  const due = (t) => waiting.length >= HOLD_FRAMES || t - waiting[0].t >= HOLD_MS;

  // The frame before (`before`) with the pixels of `area` read over it, in the
  // spare pixels.
  const readInto = (before, area, width) => {
    if (!spare || spare.length !== before.length) spare = new Uint8ClampedArray(before.length);
    const into = spare;
    into.set(before);
    const { x, y, w, h } = area;
    const part = context.getImageData(x, y, w, h).data;
    if (x === 0 && w === width) into.set(part, y * width * 4);
    else for (let r = 0; r < h; r++) into.set(part.subarray(r * w * 4, (r + 1) * w * 4), ((y + r) * width + x) * 4);
    return into;
  };

  const onTimer = () => {
    timer = null;
    if (!waiting.length) return;
    if (inFlight) timer = setTimer(onTimer, HOLD_MS);
    else flush(false);
  };

  // Reads the canvas (a task of its own), then codes and sends what changed (one
  // more): between them, and between the frame's drawing and the read, the
  // page's main thread takes whatever came meanwhile, so a key waits behind one
  // piece of a frame's hand-over at most, not behind all of it. `done(taken)`
  // ends the hand-over.
  const take = (done) => {
    if (!visible) return done(false);
    const width = canvas.width;
    const height = canvas.height;
    if (width < MIN_SIDE || height < MIN_SIDE) return done(false);
    const t = now();
    const heldNow = held && held.width === width && held.height === height;
    // Asked every time, so that the next answer starts from this frame.
    const area = changed ? changed() : undefined;
    let bytes;
    if (!heldNow || area === undefined) bytes = context.getImageData(0, 0, width, height).data;
    else if (area === null) bytes = held.bytes;
    else bytes = readInto(held.bytes, area, width);
    defer(() => {
      // Hidden meanwhile: what was read is of no use.
      if (!visible) return done(false);
      let rect = [0, height, 0, width];
      let ops = null;
      // What the native side holds may have been forgotten meanwhile (a lost
      // request): the frame read is whole all the same.
      const against = held && held.width === width && held.height === height;
      if (against) {
        rect = bytes === held.bytes ? null : changedRect(bytes, held.bytes, width);
        if (!rect) {
          // Nothing new; frames waiting long enough go now.
          if (waiting.length && due(t)) {
            flush(false);
            return done(true);
          }
          return done(false);
        }
        const [top, bottom, left, right] = rect;
        ops = changedOps(bytes, held.bytes, width, rect);
        if (ops.byteLength >= (bottom - top) * (right - left) * 4) ops = null;
      } else {
        // A whole frame replaces whatever waited.
        waiting = [];
      }
      const before = held?.bytes;
      held = { bytes, width, height };
      if (spare === bytes) spare = null;
      if (before && before !== bytes) spare = before;
      lastTaken = t;
      const [top, , left, right] = rect;
      // The frame's own pixels are read into again later: what waits is a copy.
      const piece = ops ?? cut(bytes, width, rect);
      waiting.push({
        bytes: piece.buffer === bytes.buffer ? piece.slice() : piece, top, left, columns: right - left, ops: !!ops, t,
      });
      const resting = against && hold();
      if (resting && !due(t)) {
        if (timer === null) timer = setTimer(onTimer, HOLD_MS);
        return done(true);
      }
      flush(!resting);
      return done(true);
    });
  };

  return {
    // Takes the canvas's frame, unless one is being taken or is on its way, or
    // the last went less than FRAME_INTERVAL_MS ago. Answers whether it was
    // taken; with `defer` running its function later, whether it will be read.
    present() {
      if (!visible || inFlight || taking || !context) return false;
      if (now() - lastTaken < FRAME_INTERVAL_MS) return false;
      taking = true;
      let taken = true;
      defer(() =>
        take((t) => {
          taking = false;
          taken = t;
        }),
      );
      return taken;
    },
    setVisible(on) {
      visible = !!on;
      // Off the screen what waited is of no use; shown again, the next frame goes
      // whole, even when it did not change.
      waiting = [];
      stopTimer();
      if (visible) held = null;
    },
  };
}

// Whether the pet is on the screen: the program shows it (its own hide and show)
// and the window manager has its window mapped (it unmaps it on another
// workspace). The two are kept apart, so that either coming back leaves the other
// as it was. Off the screen the renderer draws nothing and no frame is sent (the
// page's own window stays mapped, out of sight, so the display would go on
// refreshing it); keys still reach the renderer's state. Back on the screen it
// draws at once, and that frame goes whole.
export function createOnScreen({ frames, renderer }) {
  let shown = true;
  let mapped = true;
  let on = true;
  const follow = () => {
    if (on === (shown && mapped)) return;
    on = shown && mapped;
    frames.setVisible(on);
    if (on) renderer.start();
    else renderer.stop();
  };
  return {
    setShown(v) {
      shown = !!v;
      follow();
    },
    setMapped(v) {
      mapped = !!v;
      follow();
    },
  };
}

// The overlay's pieces as one flat list, five numbers each: left, top, right,
// bottom, corner radius, in the page's device pixels. Right and bottom are the
// edge after the last covered pixel (rounded up), as the native side reads them.
export function overlayRects(doc = document, win = window) {
  const ratio = Math.max(1, Number(win.devicePixelRatio) || 1);
  const W = Math.max(1, Math.round(win.innerWidth * ratio));
  const H = Math.max(1, Math.round(win.innerHeight * ratio));
  const out = [];
  const piece = (id, radius) => {
    const e = doc.getElementById(id);
    if (!e || e.classList.contains('hidden')) return;
    const r = e.getBoundingClientRect();
    if (!(r.width > 2 && r.height > 2)) return;
    const left = Math.max(0, Math.floor(r.left * ratio));
    const top = Math.max(0, Math.floor(r.top * ratio));
    const right = Math.min(W, Math.ceil(r.right * ratio));
    const bottom = Math.min(H, Math.ceil(r.bottom * ratio));
    out.push(left, top, right, bottom, radius(r, top, bottom));
  };
  piece('context-menu', () => Math.round(12 * ratio));
  piece('tail-picker-bar', () => Math.round(13 * ratio));
  piece('btn-tail-cancel', (r) => Math.round((r.width / 2) * ratio));
  const pill = (r, top, bottom) => Math.max(8, Math.round((bottom - top) / 2));
  piece('update-toast', pill);
  // The agent's status: without it a desk with no compositor never showed what
  // an agent's hooks and tools said.
  piece('agent-bubble', pill);
  return out;
}

// Reports the overlay: unchanged lists are not sent again, unless the menu is to
// take the focus.
export function createOverlaySync({ rects, send }) {
  let lastText = '';
  return function syncOverlay(focusMenu) {
    const list = rects();
    const text = list.join(',');
    if (!focusMenu && text === lastText) return false;
    lastText = text;
    Promise.resolve()
      .then(() => send(list, !!focusMenu))
      .catch(() => {});
    return true;
  };
}
