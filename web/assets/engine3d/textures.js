// Textures drawn into canvases, owned by one renderer. Where WebGL is drawn on
// the CPU, the GL keeps each texture's pixels in the page's own memory, so a
// canvas kept behind it holds the same picture a second time: there the canvas
// is let go once the GL has its pixels, and drawn again only when the GL must be
// given them again (a restored context). A renderer made later (after a lost
// context) has textures of its own and draws its canvases afresh.
import * as THREE from 'three';
import { createCanvas } from './canvas.js';

export class DrawnTextures {
  // release: let each canvas go once uploaded (software GL). inMemory: the
  // canvases draw in the page's memory (software GL): a canvas the engine would
  // otherwise accelerate brings a whole GPU drawing context of its own onto the
  // software GL, its shaders and caches held for the page's life, to draw a few
  // pictures once.
  constructor({ release = false, inMemory = false } = {}) {
    this.release = release;
    this.inMemory = inMemory;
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
    if (this.release) {
      texture.onUpdate = () => {
        const canvas = texture.image;
        // A canvas of no size holds no pixels.
        if (canvas) {
          canvas.width = 0;
          canvas.height = 0;
        }
      };
      texture.userData.redraw = () => {
        texture.image = paint();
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
 * Fills `dst` (half `src`'s width and height; both RGBA pixel arrays with their
 * sizes, as ImageData) with the mean of each 2 x 2 block of `src`: colour in
 * linear light, alpha as it is.
 */
export function halveInLinearLight(src, dst) {
  const { data: s, width: sw } = src;
  const { data: d, width: dw, height: dh } = dst;
  for (let y = 0; y < dh; y++) {
    for (let x = 0; x < dw; x++) {
      const a = ((2 * y) * sw + 2 * x) * 4;
      const b = a + sw * 4;
      const o = (y * dw + x) * 4;
      for (let c = 0; c < 3; c++) {
        d[o + c] = toCode((TO_LINEAR[s[a + c]] + TO_LINEAR[s[a + 4 + c]] + TO_LINEAR[s[b + c]] + TO_LINEAR[s[b + 4 + c]]) / 4);
      }
      d[o + 3] = Math.round((s[a + 3] + s[a + 7] + s[b + 3] + s[b + 7]) / 4);
    }
  }
}
