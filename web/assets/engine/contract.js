// The renderer contract: every operation and property a page may use on a pet
// renderer, with the types of its arguments and of its answer. Both renderers
// (MewrixEngine2D and MewrixEngine3D) carry every operation; where one makes no
// sense for a renderer, that renderer's version does nothing (and answers the
// "nothing" value of its type), as `only` notes below. A page therefore calls
// any operation on whichever renderer it holds, without testing for it first.
//
// Durations of the trigger operations are milliseconds in both renderers.
//
// Types (`?` after a name: the argument may be left out):
//   boolean, number, text       plain values
//   vk                          a virtual-key code (integer)
//   keyId                       a key id of the drawn keyboards (text)
//   keyIds                      a list of key ids
//   keySet|null                 a Set of key ids, or null; the renderer keeps the
//                               caller's set and reads it at every frame
//   keyId|null                  a key id, or null
//   edge                        "left", "right" or "none" (others read as "none")
//   button                      "left", "right" or "middle"
//   colour|null                 a CSS colour text, or null
//   pet|null                    a pet record (CatSkinConfig), or null
// Answers:
//   none                        undefined
//   edge                        "left", "right" or "none"
//   zone|null                   "nose", "chin", "head", "body", "tail" or null
//   key|null                    a KeySpec of the drawn keyboard, or null
//   rect|null                   {left, top, width, height} in client pixels, or null
//   size|null                   {w, h} in scene pixels, or null
//   summary                     {mood, activeIdle, peekEdge, ...}

// The operations, in the order of the interface description. `only` names the
// renderer that carries an operation out; the other one does nothing. A `query`
// answers without changing the renderer.
export const RENDERER_OPERATIONS = Object.freeze([
  op('start', []),
  op('stop', []),
  op('resize', []),
  op('dispose', [], 'none', {
    note: 'frees the renderer for good; the 2D renderer stops and stops following window resizes',
  }),
  op('isContextLost', [], 'boolean', { query: true, only: '3d', note: 'the 2D renderer never loses its context' }),
  op('releaseCachedResources', [], 'none', { only: '2d', note: 'the 3D renderer is disposed instead' }),
  op('getLogicalSize', [], 'size|null', { query: true, only: '2d' }),

  op('setCatAppearance', ['text', 'pet|null'], 'none', { only: '2d', note: 'the 3D renderer takes setCatSkin' }),
  op('setCatSkin', ['pet|null'], 'none', { only: '3d', note: 'the 2D renderer takes setCatAppearance' }),
  op('setRenderStyle', ['text'], 'none', { only: '3d' }),
  op('setCollar', ['text'], 'none', { only: '3d', note: 'the 2D pet wears no collar' }),
  op('setHeadphones', ['boolean']),
  op('setKeyboardConfig', ['text', 'text']),
  op('setTailKeyConfig', ['text', 'keyIds']),
  op('setRenderScale', ['number']),
  op('setChromaKeyBg', ['colour|null']),
  op('setFpsCap', ['number']),
  op('setGameActive', ['boolean']),
  op('setPrivacyMode', ['boolean']),
  // Whether the page's window is on the screen (a window manager may unmap it).
  op('setOnScreen', ['boolean']),
  op('onPrivacyTyping', []),

  op('onKeyDown', ['vk', 'boolean?']),
  op('onKeyUp', ['vk']),
  op('onGlobalMouseMove', ['number', 'number']),
  op('onMouseDown', ['button']),
  op('onMouseUp', ['button']),
  op('onMouseWheel', []),
  op('onWindowCursor', ['number', 'number', 'boolean', 'text?']),

  op('setTailPickerActive', ['boolean', 'keySet|null'], 'none', {
    only: '2d',
    note: 'the pages draw the picker with the 2D renderer only',
  }),
  op('setTailPickerHover', ['keyId|null'], 'none', { only: '2d' }),
  op('hitTestKeyAtClientPoint', ['number', 'number'], 'key|null', { query: true, only: '2d' }),
  op('getKeyboardClientBounds', [], 'rect|null', { query: true, only: '2d' }),
  op('previewTailTap', ['keyId'], 'none', { only: '2d' }),

  op('setPeekEdge', ['edge']),
  op('setPeekPreview', ['edge']),
  op('getPeekEdge', [], 'edge', { query: true }),
  op('setDragging', ['boolean', 'number?']),
  op('updateDragVelocity', ['number']),
  op('hitTestCatZoneAtClientPoint', ['number', 'number'], 'zone|null', { query: true }),
  op('onCatTapAtClientPoint', ['number', 'number'], 'zone|null'),

  op('triggerCuriousDemo', ['number?']),
  op('triggerCrossDemo', []),
  op('triggerSleepDemo', []),
  op('triggerHappyDemo', ['number?']),
  op('triggerWakeDemo', []),
  op('triggerTailPatDemo', []),
  op('triggerDozeDemo', []),
  op('triggerYawnDemo', []),
  op('triggerStretchDemo', []),
  op('triggerGroomDemo', []),
  op('triggerKneadDemo', []),
  op('triggerScruffDemo', ['number?']),
  op('triggerBoopDemo', []),
  op('triggerChinScratchDemo', ['number?']),
  op('triggerTailPokeDemo', []),

  op('getStateSummary', [], 'summary', { query: true }),
]);

// Properties a page reads or sets. A callback property holds a function or null.
export const RENDERER_PROPERTIES = Object.freeze([
  Object.freeze({ name: 'showKeyBubbles', type: 'boolean', initial: true }),
  Object.freeze({ name: 'onDeepSleep', type: 'callback', initial: null }),
  Object.freeze({
    name: 'onAfterRender',
    type: 'callback',
    initial: null,
    only: '2d',
    note: 'called after every drawn 2D frame; the 3D renderer never calls it',
  }),
]);

function op(name, args, returns = 'none', extra = {}) {
  return Object.freeze({ name, args: Object.freeze(args), returns, ...extra });
}

const EDGES = ['left', 'right', 'none'];
const ZONES = ['nose', 'chin', 'head', 'body', 'tail'];
const BUTTONS = ['left', 'right', 'middle'];
const isText = (v) => typeof v === 'string';
const isNumber = (v) => typeof v === 'number' && !Number.isNaN(v);
const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

// What a value of each type looks like.
const CHECKS = {
  boolean: (v) => typeof v === 'boolean',
  number: isNumber,
  text: isText,
  vk: (v) => Number.isInteger(v),
  keyId: isText,
  keyIds: (v) => Array.isArray(v) && v.every(isText),
  'keySet|null': (v) => v === null || v instanceof Set,
  'keyId|null': (v) => v === null || isText(v),
  edge: isText,
  button: (v) => BUTTONS.includes(v),
  'colour|null': (v) => v === null || isText(v),
  'pet|null': (v) => v === null || isObject(v),
  callback: (v) => v === null || typeof v === 'function',
  // answers
  none: (v) => v === undefined,
  'edge!': (v) => EDGES.includes(v),
  'zone|null': (v) => v === null || ZONES.includes(v),
  'key|null': (v) => v === null || (isObject(v) && isText(v.id) && Array.isArray(v.vkCodes)),
  'rect|null': (v) => v === null || (isObject(v) && ['left', 'top', 'width', 'height'].every((k) => isNumber(v[k]))),
  'size|null': (v) => v === null || (isObject(v) && isNumber(v.w) && isNumber(v.h)),
  summary: (v) => isObject(v) && isText(v.mood) && (v.activeIdle === null || isText(v.activeIdle)) && EDGES.includes(v.peekEdge),
};

// Whether a value is of a contract type. An answer of type "edge" must be one of
// the three edges, while an argument of that type may be any text.
export function conforms(type, value, { answer = false } = {}) {
  const t = type.endsWith('?') ? type.slice(0, -1) : type;
  if (type.endsWith('?') && value === undefined) return true;
  const check = CHECKS[answer && t === 'edge' ? 'edge!' : t];
  if (!check) throw new Error(`unknown contract type ${type}`);
  return check(value);
}

// The problems of a call's arguments against the contract (empty when it fits).
export function argumentProblems(name, args) {
  const spec = RENDERER_OPERATIONS.find((o) => o.name === name);
  if (!spec) return [`${name} is not an operation of the renderer contract`];
  const problems = [];
  const required = spec.args.filter((a) => !a.endsWith('?')).length;
  if (args.length < required || args.length > spec.args.length) {
    problems.push(`${name} takes ${required}..${spec.args.length} arguments, got ${args.length}`);
  }
  spec.args.forEach((type, i) => {
    if (i < args.length && !conforms(type, args[i])) problems.push(`${name} argument ${i + 1} is not ${type}`);
  });
  return problems;
}

// The operations and properties a renderer object lacks.
export function missingFromRenderer(engine) {
  const missing = RENDERER_OPERATIONS.filter((o) => typeof engine?.[o.name] !== 'function').map((o) => o.name);
  for (const p of RENDERER_PROPERTIES) if (!(p.name in Object(engine))) missing.push(p.name);
  return missing;
}
