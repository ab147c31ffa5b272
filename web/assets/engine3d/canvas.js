// Offscreen canvases for the few drawn textures. Tests without a browser install
// their own factory.
let factory = null;

export function setCanvasFactory(fn) {
  factory = fn;
}

export function createCanvas(width, height) {
  if (factory) return factory(width, height);
  if (typeof document !== 'undefined') {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    return c;
  }
  if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(width, height);
  throw new Error('no canvas available');
}
