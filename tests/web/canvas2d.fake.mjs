// A stand-in for a canvas and its 2D context that accepts every drawing call
// and counts them, so the 2D engine's logic runs in node without a browser.

function fakeContext(counter) {
  const gradient = { addColorStop() {} };
  const state = {};
  return new Proxy(state, {
    get(target, prop) {
      if (prop in target) return target[prop];
      if (prop === 'measureText') return (text) => ({ width: 7 * String(text).length });
      if (prop === 'createLinearGradient' || prop === 'createRadialGradient') return () => gradient;
      if (prop === 'getImageData') return (x, y, w, h) => ({ data: new Uint8ClampedArray(w * h * 4) });
      return (...args) => {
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
  const counter = { calls: 0, byName: {} };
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
