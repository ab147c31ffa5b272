// What the OBS page draws, worked out from the address parameters, the settings
// it has received and the pet list. Pure functions: no DOM, no renderers.
import { SETTING_WORDS, defaultMirror, isSettingsRecord, settingWord } from '../settingsSchema.js';

export { isSettingsRecord as isRecord };

export const CHROMA_COLORS = Object.freeze({ blue: '#0047ff', green: '#00b140', magenta: '#ff00ff' });

const COLLARS = SETTING_WORDS.collarColor.words;
const HEADPHONE_RULES = SETTING_WORDS.headphoneMode.words;
const SPRITE_PET = 'nerimo';

// "blue", "green" or "magenta" for any casing with spaces around, else null.
export function normalizeChroma(text) {
  if (typeof text !== 'string') return null;
  const name = text.trim().toLowerCase();
  return Object.hasOwn(CHROMA_COLORS, name) ? name : null;
}

function oneOf(value, allowed, { fold = true } = {}) {
  if (typeof value !== 'string') return null;
  const v = fold ? value.trim().toLowerCase() : value;
  return allowed.includes(v) ? v : null;
}

// The address parameters, read once at load. Each is null when absent or not
// accepted; `scale` is null only when absent.
export function readParams(search) {
  const q = new URLSearchParams(search);
  const get = (name) => (q.has(name) ? q.get(name) : null);
  const live = get('live');
  const breed = get('breed');
  const mode = get('mode');
  const bubbles = get('bubbles');
  const scale = get('scale');
  let scaleValue = null;
  if (scale !== null) {
    // Number('') is 0, so an empty value gives the smallest scale.
    const n = Number(scale);
    scaleValue = Number.isFinite(n) ? Math.min(2, Math.max(0.2, n)) : 1;
  }
  const modeName = typeof mode === 'string' ? mode.trim().toLowerCase() : null;
  return {
    live: live === '1' || live === 'true',
    bg: normalizeChroma(get('bg')),
    breed: breed !== null && breed.trim() ? breed.trim() : null,
    mode: modeName === '3d' || modeName === '3d-flat' ? '3d' : modeName === '2d' ? '2d' : null,
    collar: oneOf(get('collar'), COLLARS),
    headphones: oneOf(get('headphones'), HEADPHONE_RULES),
    layout: oneOf(get('layout'), SETTING_WORDS.keyboardLayout.words, { fold: false }),
    orient: oneOf(get('orient'), SETTING_WORDS.keyboardOrientation.words, { fold: false }),
    bubbles: bubbles === null ? null : !(bubbles === '0' || bubbles === 'false'),
    scale: scaleValue,
  };
}

// The settings the page draws from, and their values before any record arrives:
// the native defaults.
const VIEW_KEYS = [
  'scale', 'showKeyBubbles', 'catBreed', 'keyboardLayout', 'keyboardOrientation', 'tailKeyMode', 'tailKeyIds',
  'renderMode', 'collarColor', 'headphoneMode', 'liveChromaColor',
];

// The page's copy of the settings it uses, before any record arrives.
export function initialSettingsView() {
  const defaults = defaultMirror();
  return Object.fromEntries(VIEW_KEYS.map((key) => [key, defaults[key]]));
}

// Merges a settings record into the view member by member; anything else is ignored.
export function mergeSettings(view, record) {
  if (!isSettingsRecord(record)) return view;
  for (const key of Object.keys(record)) view[key] = record[key];
  return view;
}

// The game flag of a game-active payload: the payload when it is a bool, else the
// truth of its `active` member.
export function gameFlagOf(payload) {
  if (typeof payload === 'boolean') return payload;
  return !!(payload && payload.active);
}

// Everything the renderers are told, from the parameters, the settings view, the
// pet list and the game flag.
export function resolveView({ params, settings, pets, gameActive, defaultTailKeys }) {
  const wantedId = params.breed ?? settings.catBreed ?? 'black';
  const pet = pets.find((p) => p && p.id === wantedId) ?? pets[0] ?? null;
  const sprite = !!pet && pet.id === SPRITE_PET;
  let headphones = false;
  if (!sprite) {
    const rule = params.headphones ?? settingWord('headphoneMode', settings.headphoneMode);
    headphones = rule === 'on' || (rule === 'auto' && !!gameActive);
  }
  return {
    pet,
    sprite,
    layout: params.layout ?? settingWord('keyboardLayout', settings.keyboardLayout),
    orientation: params.orient ?? settingWord('keyboardOrientation', settings.keyboardOrientation),
    tailMode: settingWord('tailKeyMode', settings.tailKeyMode),
    tailKeys: Array.isArray(settings.tailKeyIds) ? settings.tailKeyIds : defaultTailKeys,
    bubbles: params.bubbles ?? settings.showKeyBubbles !== false,
    renderer: params.mode ?? settingWord('renderMode', settings.renderMode),
    collar: params.collar ?? settingWord('collarColor', settings.collarColor),
    headphones,
    scale: params.scale ?? 1,
  };
}
