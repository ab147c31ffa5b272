import { bridge, failure } from './bridge.js';

// Calls `handler({ event, payload })` for every event `event`. Resolves with a
// function that stops listening.
export function listen(event, handler) {
  try {
    return Promise.resolve(bridge().listen(event, handler));
  } catch (e) {
    return failure(e);
  }
}
