// The bridge object the host installs before any page script runs. Tests install
// a stub with the same shape as globalThis.__MEWRIX_BRIDGE__.
export function bridge() {
  const b = globalThis.__MEWRIX_BRIDGE__;
  if (!b) throw new Error('the native bridge is not available');
  return b;
}

export function failure(e) {
  return Promise.reject(String(e && e.message ? e.message : e));
}
