// A stand-in for a canvas and its 2D context that accepts every drawing call
// and counts them, so the 2D engine's logic runs in node without a browser;
// the text it was asked to draw is in `counter.texts`.

// 2D affine transforms as [a, b, c, d, e, f], the canvas's order.
const IDENTITY = [1, 0, 0, 1, 0, 0];
const multiply = ([a, b, c, d, e, f], [A, B, C, D, E, F]) => [
  a * A + c * B, b * A + d * B, a * C + c * D, b * C + d * D, a * E + c * F + e, b * E + d * F + f,
];

// The context follows its transform (the transform calls, save and restore)
// and records each text drawn with its font and the transform's scale and
// rotation part, which a browser's glyph caches are keyed by.
function transforms(state, counter) {
  let m = IDENTITY;
  const saved = [];
  const text = (kind) => (value) => counter.texts.push({ kind, text: String(value), font: state.font, matrix: m.slice(0, 4) });
  return {
    save: () => saved.push(m),
    restore: () => { m = saved.pop() ?? m; },
    reset: () => { m = IDENTITY; saved.length = 0; },
    setTransform: (a = 1, b = 0, c = 0, d = 1, e = 0, f = 0) => { m = [a, b, c, d, e, f]; },
    resetTransform: () => { m = IDENTITY; },
    transform: (a, b, c, d, e, f) => { m = multiply(m, [a, b, c, d, e, f]); },
    translate: (x, y) => { m = multiply(m, [1, 0, 0, 1, x, y]); },
    scale: (x, y) => { m = multiply(m, [x, 0, 0, y, 0, 0]); },
    rotate: (r) => { m = multiply(m, [Math.cos(r), Math.sin(r), -Math.sin(r), Math.cos(r), 0, 0]); },
    fillText: text('fill'),
    strokeText: text('stroke'),
  };
}

function fakeContext(counter) {
  const gradient = { addColorStop() {} };
  const state = {};
  const followed = transforms(state, counter);
  return new Proxy(state, {
    get(target, prop) {
      if (prop in target) return target[prop];
      if (prop in followed) {
        return (...args) => {
          counter.calls++;
          counter.byName[prop] = (counter.byName[prop] || 0) + 1;
          return followed[prop](...args);
        };
      }
      if (prop === 'measureText') return (text) => ({ width: 7 * String(text).length });
      if (prop === 'createLinearGradient' || prop === 'createRadialGradient') return () => gradient;
      if (prop === 'getImageData') return (x, y, w, h) => ({ data: new Uint8ClampedArray(w * h * 4) });
      return () => {
        counter.calls++;
        counter.byName[prop] = (counter.byName[prop] || 0) + 1;
        return undefined;
      };
    },
    set(target, prop, value) {
      target[prop] = value;
      return true;
    },
  });
}

export function fakeCanvas({ width = 420, height = 440, noContext = false } = {}) {
  const counter = { calls: 0, byName: {}, texts: [] };
  const ctx = fakeContext(counter);
  return {
    width,
    height,
    clientWidth: width,
    clientHeight: height,
    counter,
    getContext: () => (noContext ? null : ctx),
    getBoundingClientRect: () => ({ left: 0, top: 0, width, height }),
  };
}
