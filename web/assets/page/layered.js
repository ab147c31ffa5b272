// The hand-over to the layered window: where no compositor blends the pet window
// with the desktop, the page sends each changed frame of its 2D canvas to the
// native side, which shows it in a window of its own, and reports where its
// visible controls are, so that the page's window is shown over the pet cut to
// exactly those pieces.

// At most one frame per this many milliseconds; a frame drawn sooner is dropped,
// not delayed (the next drawn frame tries again).
export const FRAME_INTERVAL_MS = 28;
const MIN_SIDE = 8;

// 32-bit FNV-1a over 32-bit words: the width, the height, then every pixel as
// one word (its R, G, B, A bytes read little-endian).
export function frameHash(bytes, width, height) {
  let h = 2166136261;
  const mix = (v) => {
    h = Math.imul((h ^ v) >>> 0, 16777619) >>> 0;
  };
  mix(width >>> 0);
  mix(height >>> 0);
  const n = bytes.byteLength >> 2;
  const words = new Uint32Array(bytes.buffer, bytes.byteOffset, n);
  for (let i = 0; i < n; i++) h = Math.imul((h ^ words[i]) >>> 0, 16777619) >>> 0;
  return h;
}

// Sends the 2D canvas's frames. `send(bytes, width, height)` answers a promise;
// `now()` is the performance clock.
export function createFrameSender({ canvas, context, send, now }) {
  let visible = true;
  let inFlight = false;
  let lastSent = -Infinity;
  let lastKey = '';
  return {
    present() {
      if (!visible || inFlight || !context) return false;
      const t = now();
      if (t - lastSent < FRAME_INTERVAL_MS) return false;
      const width = canvas.width;
      const height = canvas.height;
      if (width < MIN_SIDE || height < MIN_SIDE) return false;
      const bytes = context.getImageData(0, 0, width, height).data;
      const key = `${width}x${height}:${frameHash(bytes, width, height)}`;
      if (key === lastKey) return false;
      lastKey = key;
      lastSent = t;
      inFlight = true;
      const settle = () => {
        inFlight = false;
      };
      try {
        Promise.resolve(send(bytes, width, height)).then(settle, settle);
      } catch {
        settle();
      }
      return true;
    },
    setVisible(on) {
      visible = !!on;
      // Shown again: the next frame goes out even when it did not change.
      if (visible) lastKey = '';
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
