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

// Unchanged pixels between two changed ones in a row that still join one run:
// a run's header costs as much as two pixels.
const RUN_GAP = 2;

// The pixels of `rect` that differ between two frames of the same size, as runs
// along the rows: per run two little-endian 32-bit numbers, the index of its
// first pixel in the frame (row * width + column) and how many pixels it holds,
// then those pixels. Gaps of up to RUN_GAP unchanged pixels stay inside a run.
// At rest the pet's breath and tail move an outline of a few thousand pixels
// inside a rectangle of a few hundred rows.
export function changedRuns(now, before, width, [top, bottom, left, right]) {
  const n = now.byteLength >> 2;
  const a = new Uint32Array(now.buffer, now.byteOffset, n);
  const b = new Uint32Array(before.buffer, before.byteOffset, n);
  const runs = [];
  let pixels = 0;
  for (let y = top; y < bottom; y++) {
    const o = y * width;
    let start = -1;
    let end = -1;
    for (let x = left; x < right; x++) {
      if (a[o + x] === b[o + x]) continue;
      if (start >= 0 && x - end <= RUN_GAP) {
        end = x + 1;
        continue;
      }
      if (start >= 0) runs.push(o + start, end - start);
      start = x;
      end = x + 1;
    }
    if (start >= 0) runs.push(o + start, end - start);
  }
  for (let i = 1; i < runs.length; i += 2) pixels += runs[i];
  const out = new Uint8Array(runs.length * 4 + pixels * 4);
  const head = new DataView(out.buffer);
  const body = new Uint32Array(out.buffer);
  let k = 0;
  for (let i = 0; i < runs.length; i += 2) {
    head.setUint32(k * 4, runs[i], true);
    head.setUint32(k * 4 + 4, runs[i + 1], true);
    body.set(a.subarray(runs[i], runs[i] + runs[i + 1]), k + 2);
    k += 2 + runs[i + 1];
  }
  return out;
}

// Sends the 2D canvas's frames: the first one whole, then what changed since the
// frame sent before, as the smaller of the rectangle that changed
// (`send(bytes, width, height, top, left, columns)`, the bytes being columns
// left..left + columns of rows top.. of the frame, packed) and the runs of
// changed pixels within it (`send(bytes, width, height, 0, 0, width, true)`, see
// changedRuns). Only the pixels that change travel: every byte crosses from the
// web process to the native one. `send` answers a promise; a frame that did not
// arrive makes the next one go whole. `now()` is the performance clock.
export function createFrameSender({ canvas, context, send, now }) {
  let visible = true;
  let inFlight = false;
  let lastSent = -Infinity;
  // The pixels the native side holds, as far as this page knows: none yet.
  let held = null;
  return {
    present() {
      if (!visible || inFlight || !context) return false;
      const t = now();
      if (t - lastSent < FRAME_INTERVAL_MS) return false;
      const width = canvas.width;
      const height = canvas.height;
      if (width < MIN_SIDE || height < MIN_SIDE) return false;
      const bytes = context.getImageData(0, 0, width, height).data;
      let rect = [0, height, 0, width];
      let runs = null;
      if (held && held.width === width && held.height === height) {
        rect = changedRect(bytes, held.bytes, width);
        if (!rect) return false;
        const [top, bottom, left, right] = rect;
        runs = changedRuns(bytes, held.bytes, width, rect);
        if (runs.byteLength >= (bottom - top) * (right - left) * 4) runs = null;
      }
      held = { bytes, width, height };
      lastSent = t;
      inFlight = true;
      const settle = () => {
        inFlight = false;
      };
      const lost = () => {
        held = null;
        settle();
      };
      try {
        const [top, , left, right] = rect;
        const sent = runs
          ? send(runs, width, height, 0, 0, width, true)
          : send(cut(bytes, width, rect), width, height, top, left, right - left);
        Promise.resolve(sent).then(settle, lost);
      } catch {
        lost();
      }
      return true;
    },
    setVisible(on) {
      visible = !!on;
      // Shown again: the next frame goes whole, even when it did not change.
      if (visible) held = null;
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
  piece('update-toast', (r, top, bottom) => Math.max(8, Math.round((bottom - top) / 2)));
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
