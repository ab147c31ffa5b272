// The shared page module: keyboard layouts, skin contour, the one sound engine
// and the runtime (clock, frames, timers, random) that both renderers use.
export {
  getKeyboardLayout,
  resolveKeyForVk,
  DEFAULT_TAIL_KEY_IDS,
  normalizeSkinContour,
  petSound,
  runtime,
  runFrameGuarded,
} from '../catEngine.js';
