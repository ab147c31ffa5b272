// The shared page module: keyboard layouts, skin contour, the one sound engine,
// the runtime (clock, frames, timers, random) and the behaviour rules that both
// renderers use.
export {
  getKeyboardLayout,
  resolveKeyForVk,
  DEFAULT_TAIL_KEY_IDS,
  normalizeSkinContour,
  petSound,
  runtime,
  runFrameGuarded,
  petRules,
  PetBehaviour,
} from '../catEngine.js';
