// The pages' only way to the native side: commands, events and the page's own
// window, over the bridge object the host installs before any page script runs.
// Tests install a stub with the same shape as globalThis.__MEWRIX_BRIDGE__.

function bridge() {
  const b = globalThis.__MEWRIX_BRIDGE__;
  if (!b) throw new Error('the native bridge is not available');
  return b;
}

// Sends command `cmd` with named arguments `args` (or a byte body: an ArrayBuffer
// or typed array). Resolves with the reply value; rejects with the error text.
export function invoke(cmd, args = {}, options = undefined) {
  try {
    return bridge().invoke(cmd, args, options);
  } catch (e) {
    return Promise.reject(String(e && e.message ? e.message : e));
  }
}

// Calls `handler({ event, payload })` for every event `event`. Resolves with a
// function that stops listening.
export function listen(event, handler) {
  try {
    return Promise.resolve(bridge().listen(event, handler));
  } catch (e) {
    return Promise.reject(String(e && e.message ? e.message : e));
  }
}

// The window this page lives in.
export function getCurrentWindow() {
  const b = bridge();
  return {
    label: b.label,
    startDragging: () => b.startDragging(),
  };
}
