import { bridge, failure } from './bridge.js';

// Sends command `cmd` with named arguments `args` (or a byte body: an ArrayBuffer
// or typed array). Resolves with the reply value; rejects with the error text.
export function invoke(cmd, args = {}, options = undefined) {
  try {
    return bridge().invoke(cmd, args, options);
  } catch (e) {
    return failure(e);
  }
}
