// Masks of painted pixels (one 0/1 entry per pixel, row by row) for the tests
// that compare what a pet window shows with a fresh start.

export const countPainted = (mask) => mask.reduce((n, v) => n + v, 0);

// The mask grown by r pixels: room for breathing, blinking and the tail's sway.
export function grownMask(mask, w, h, r) {
  const out = new Uint8Array(mask.length);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if (!mask[y * w + x]) continue;
      for (let yy = Math.max(0, y - r); yy <= Math.min(h - 1, y + r); yy++) {
        for (let xx = Math.max(0, x - r); xx <= Math.min(w - 1, x + r); xx++) out[yy * w + xx] = 1;
      }
    }
  }
  return out;
}

// Painted pixels of `mask` outside `allowed`.
export const strayPixels = (mask, allowed) => mask.reduce((n, v, i) => n + (v && !allowed[i] ? 1 : 0), 0);
