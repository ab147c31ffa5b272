// The pages' pet module: what every page and both renderers share.
//
// Exports:
//   keyboards  KEYBOARD_LAYOUTS, KEYS_65, KEYS_108, getKeyboardLayout(id),
//              resolveKeyForVk(vk, layoutId), keyRowY(key), keyRowSpan(key),
//              DEFAULT_TAIL_KEY_IDS, VK_NUMPAD_ENTER
//   skins      BUILTIN_SKINS, normalizeSkinContour(skin), normalizeCustomSkin(skin)
//   colours    colorLuma, isLightColor, parseColor, withAlpha, mixColor, shadeColor, rgba
//   sound      petSound (the one PetSoundEngine), PetSoundEngine, PURR_TONES,
//              TYPING_SAMPLES, PURR_MP3_BASE64, KEYDOWN_SAMPLE_NAMES, KEYUP_SAMPLE_NAMES
//   runtime    runtime (clock, animation frames, timers, random), installRuntime,
//              resetRuntime, createVirtualRuntime, seededRandom, randomBetween,
//              runFrameGuarded(owner, name, work)
//   renderer   MewrixEngine2D (the canvas renderer), SpriteCharacter, SPRITE_FRAME_URLS,
//              SPRITE_FRAME_NAMES, EDGE_EXCLUDED_KEY_IDS
//   behaviour  PetBehaviour, the moods, idle acts and sleep both renderers step
//   rules      the behaviour rules both renderers follow (petRules.js): idle-act
//              lengths, idle and sleep limits, mood texts
//   springs    Spring (the damped scalar spring both renderers use)
//   contract   RENDERER_OPERATIONS, RENDERER_PROPERTIES (what a page may use on
//              either renderer), conforms, argumentProblems, missingFromRenderer
//
// Record shapes (documented, not classes): a KeySpec is {id, label, bubble, row,
// rowY?, rowSpan?, uStart, uWidth, accent?, vkCodes}; a KeyboardLayout is
// {id, totalUnits, totalRows, keys}; a SkinContour and a NormalizedSkin are what
// normalizeSkinContour and normalizeCustomSkin return.
//
// The 3D renderer is a separate bundle (catEngine3d.js) that imports this
// module; nothing here loads it, so three.js is fetched only when 3D is chosen.

export {
  KEYBOARD_LAYOUTS,
  KEYS_65,
  KEYS_108,
  getKeyboardLayout,
  resolveKeyForVk,
  keyRowY,
  keyRowSpan,
  DEFAULT_TAIL_KEY_IDS,
  VK_NUMPAD_ENTER,
} from './engine/keyboards.js';
export { BUILTIN_SKINS, normalizeSkinContour, normalizeCustomSkin } from './engine/skins.js';
export { colorLuma, isLightColor, parseColor, withAlpha, mixColor, shadeColor, rgba } from './engine/colours.js';
export {
  petSound,
  PetSoundEngine,
  PURR_TONES,
  TYPING_SAMPLES,
  PURR_MP3_BASE64,
  KEYDOWN_SAMPLE_NAMES,
  KEYUP_SAMPLE_NAMES,
} from './engine/sound.js';
export {
  runtime,
  installRuntime,
  resetRuntime,
  createVirtualRuntime,
  seededRandom,
  randomBetween,
  runFrameGuarded,
} from './engine/runtime.js';
export { MewrixEngine2D } from './engine/engine2d.js';
export { SpriteCharacter, SPRITE_FRAME_URLS, SPRITE_FRAME_NAMES } from './engine/sprite2d.js';
export { EDGE_EXCLUDED_KEY_IDS } from './engine/tail2d.js';
export { Spring } from './engine/springs.js';
export * as petRules from './engine/petRules.js';
export { PetBehaviour } from './engine/behaviour.js';
export {
  RENDERER_OPERATIONS,
  RENDERER_PROPERTIES,
  conforms,
  argumentProblems,
  missingFromRenderer,
} from './engine/contract.js';
