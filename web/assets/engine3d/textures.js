// Textures drawn into canvases, owned by one renderer. Where WebGL is drawn on
// the CPU, the GL keeps each texture's pixels in the page's own memory, so a
// canvas kept behind it holds the same picture a second time: there the canvas
// is let go once the GL has its pixels, and drawn again only when the GL must be
// given them again (a restored context). A renderer made later (after a lost
// context) has textures of its own and draws its canvases afresh.
import * as THREE from 'three';
import { createCanvas } from './canvas.js';

// Minifying filters that read no mip levels.
const FLAT_FILTERS = new Set([THREE.NearestFilter, THREE.LinearFilter]);

export class DrawnTextures {
  // release: let each canvas go once uploaded (software GL). inMemory: the
  // canvases draw in the page's memory (software GL): a canvas the engine would
  // otherwise accelerate brings a whole GPU drawing context of its own onto the
  // software GL, its shaders and caches held for the page's life, to draw a few
  // pictures once. ownMipmaps: a mipmapped texture is given its smaller levels
  // drawn here (software GL): there, once the GL had made the levels of an sRGB
  // texture itself, every drawing that sampled it waited until the rasteriser
  // had finished all that was drawn before it in the frame. The key bubbles and
  // particles, drawn last, held the page's thread (and a key typed meanwhile)
  // 1.5-2 ms a frame that way, half of the frame's drawing.
  constructor({ release = false, inMemory = false, ownMipmaps = false } = {}) {
    this.release = release;
    this.inMemory = inMemory;
    this.ownMipmaps = ownMipmaps;
    this.live = new Set();
  }

  /** A 2D context of `canvas`, drawn where this renderer's textures are. */
  context(canvas) {
    return this.inMemory ? canvas.getContext('2d', { willReadFrequently: true }) : canvas.getContext('2d');
  }

  /**
   * A texture of `width` x `height` drawn by `draw(ctx)`; `setup(texture)` sets
   * its sampling. Its colours are sRGB.
   */
  make(width, height, draw, setup) {
    const paint = () => {
      const canvas = createCanvas(width, height);
      draw(this.context(canvas));
      return canvas;
    };
    const texture = new THREE.CanvasTexture(paint());
    texture.colorSpace = THREE.SRGBColorSpace;
    setup?.(texture);
    const leveled = this.ownMipmaps && texture.generateMipmaps && !FLAT_FILTERS.has(texture.minFilter);
    if (leveled) {
      texture.generateMipmaps = false;
      texture.mipmaps = this.levels(texture.image);
    }
    if (this.release) {
      texture.onUpdate = () => {
        // A canvas of no size holds no pixels.
        for (const canvas of [texture.image, ...texture.mipmaps]) {
          if (canvas) {
            canvas.width = 0;
            canvas.height = 0;
          }
        }
      };
      texture.userData.redraw = () => {
        texture.image = paint();
        if (leveled) texture.mipmaps = this.levels(texture.image);
        texture.needsUpdate = true;
      };
    }
    this.live.add(texture);
    texture.addEventListener('dispose', () => this.live.delete(texture));
    return texture;
  }

  /**
   * A texture of `width / 2` x `height / 2` (even sizes) holding what the GL's
   * first mip level of the drawing at full size would hold: each pixel the mean
   * of four in linear light, as the GL makes the levels of an sRGB texture. Its
   * own mip chain is then the full drawing's from the second level on, so a
   * texture drawn everywhere at least halved shows the same picture from a
   * quarter of the memory. The full-size drawing lives only while it is halved.
   */
  makeHalved(width, height, draw, setup) {
    return this.make(width / 2, height / 2, (ctx) => {
      const full = this.context(createCanvas(width, height));
      draw(full);
      const out = ctx.createImageData(width / 2, height / 2);
      halveInLinearLight(full.getImageData(0, 0, width, height), out);
      if (full.canvas) {
        full.canvas.width = 0;
        full.canvas.height = 0;
      }
      ctx.putImageData(out, 0, 0);
    }, setup);
  }

  /**
   * The mip chain of a picture: the canvas itself, then each level half the one
   * above (rounded down, at least 1 pixel) down to 1 x 1, made as the GL makes
   * the levels of an sRGB texture (halveInLinearLight).
   */
  levels(canvas) {
    const chain = [canvas];
    let level = this.context(canvas).getImageData(0, 0, canvas.width, canvas.height);
    while (level.width > 1 || level.height > 1) {
      const next = createCanvas(Math.max(1, level.width >> 1), Math.max(1, level.height >> 1));
      const ctx = this.context(next);
      const pixels = ctx.createImageData(next.width, next.height);
      halveInLinearLight(level, pixels);
      ctx.putImageData(pixels, 0, 0);
      chain.push(next);
      level = pixels;
    }
    return chain;
  }

  /**
   * A 1 x 1 white texture. A translucent unlit material given it as its map
   * draws as before and shares the textured materials' program: each program
   * a software GL compiles holds megabytes for as long as it lives.
   */
  white() {
    if (!this.whiteTexture) {
      const t = new THREE.DataTexture(new Uint8Array([255, 255, 255, 255]), 1, 1);
      t.needsUpdate = true;
      this.live.add(t);
      t.addEventListener('dispose', () => {
        this.live.delete(t);
        this.whiteTexture = null;
      });
      this.whiteTexture = t;
    }
    return this.whiteTexture;
  }

  /** A restored context holds no texture: each let-go canvas is drawn again for its upload. */
  redrawReleased() {
    for (const t of this.live) t.userData.redraw?.();
  }

  dispose() {
    for (const t of [...this.live]) t.dispose();
    this.live.clear();
  }
}

// sRGB code values in linear light, and the light at which each code gives way
// to the next: the nearest code of a light is the number of those it reaches.
const linear = (c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
const TO_LINEAR = Float64Array.from({ length: 256 }, (_, i) => linear(i / 255));
const NEXT_CODE_AT = Float64Array.from({ length: 255 }, (_, i) => linear((i + 0.5) / 255));
const toCode = (l) => {
  let lo = 0;
  let hi = 255;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (l >= NEXT_CODE_AT[mid]) lo = mid + 1;
    else hi = mid;
  }
  return lo;
};

/**
 * Fills `dst` (half `src`'s width and height, rounded down, at least 1; both
 * RGBA pixel arrays with their sizes, as ImageData) with the mean of each 2 x 2
 * block of `src`: colour in linear light, alpha as it is. Where `src` is a
 * single pixel wide or high, its one column or row stands for both.
 */
export function halveInLinearLight(src, dst) {
  const { data: s, width: srcWidth, height: srcHeight } = src;
  const { data: d, width: dw, height: dh } = dst;
  for (let y = 0; y < dh; y++) {
    const top = 2 * y * srcWidth;
    const below = Math.min(2 * y + 1, srcHeight - 1) * srcWidth;
    for (let x = 0; x < dw; x++) {
      const left = 2 * x;
      const right = Math.min(2 * x + 1, srcWidth - 1);
      const nw = (top + left) * 4;
      const ne = (top + right) * 4;
      const sw = (below + left) * 4;
      const se = (below + right) * 4;
      const o = (y * dw + x) * 4;
      for (let c = 0; c < 3; c++) {
        d[o + c] = toCode((TO_LINEAR[s[nw + c]] + TO_LINEAR[s[ne + c]] + TO_LINEAR[s[sw + c]] + TO_LINEAR[s[se + c]]) / 4);
      }
      d[o + 3] = Math.round((s[nw + 3] + s[ne + 3] + s[sw + 3] + s[se + 3]) / 4);
    }
  }
}
