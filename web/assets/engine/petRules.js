// Behaviour rules that both renderers follow: how long the idle acts last,
// when a lonely pet yawns, dozes and falls asleep, and the one-line mood texts
// of the state summary. Times are milliseconds; the 3D renderer, which counts
// seconds, divides by 1000 (an integer over 1000 gives the same number as the
// written decimal, so both renderers run on identical values).

// Lengths of the idle acts the pet chooses for itself.
export const IDLE_ACT_MS = Object.freeze({
  tilt: 1900,
  ear: 460,
  slowBlink: 1450,
  look: 2100,
  tail: 1100,
  doze: 3500,
  yawn: 2500,
  stretch: 2700,
  groom: 3400,
  knead: 3800,
});

// Lengths of the acts an agent asks for. An asked-for knead runs a little longer
// than the knead that follows a petting.
export const AGENT_ACT_MS = Object.freeze({
  doze: 3500,
  yawn: 2500,
  stretch: 2700,
  groom: 3400,
  knead: 4000,
});

// The acts drawn at random once the pet has been left alone for a while: only
// small ones at first, the whole range after RICH_IDLE_AFTER_MS (groom is listed
// twice to come up twice as often).
export const CALM_IDLE_ACTS = Object.freeze(['tilt', 'tilt', 'ear', 'slowBlink', 'look', 'tail']);
export const RICH_IDLE_ACTS = Object.freeze(['tilt', 'ear', 'slowBlink', 'look', 'tail', 'groom', 'groom', 'stretch', 'knead', 'yawn']);
export const IDLE_ACT_AFTER_MS = 2600;
export const RICH_IDLE_AFTER_MS = 7500;

// Acts that hold the pet awake: sleep waits until they are over.
export const RESTFUL_ACTS = Object.freeze(['doze', 'yawn', 'stretch', 'groom', 'knead']);

// A hearty petting that ended this long ago makes the pet knead.
export const KNEAD_AFTER_PETTING_MS = Object.freeze({ from: 1200, to: 6000 });

// The doze must end before sleep comes: it may start no later than this before
// the sleep limit.
export const DOZE_BEFORE_SLEEP_MS = 1500;

// Idle time after which the pet falls asleep (sooner in the smaller embedded view).
export function sleepLimitMs(embedded) {
  return embedded ? 20000 : 28000;
}

// Late at night the pet grows drowsy sooner.
export function isNightHour(hour) {
  return hour >= 23 || hour < 5;
}

// Idle time after which the pet dozes off once per idle period.
export function dozeAfterMs(embedded, night) {
  if (embedded) return 13500;
  return night ? 16000 : 20500;
}

// Idle time after which the pet yawns once per idle period.
export function yawnAfterMs(embedded, night) {
  if (embedded) return 10000;
  return night ? 11500 : 14500;
}

// The state summary's mood texts, in the order in which they are tried: the
// first whose condition holds describes the pet. `purring` is the 2D pet's
// contented squint and `petted` the 3D pet's petting; `calm` and `calm3d` are
// the two renderers' resting texts.
export const MOOD_TEXTS = Object.freeze({
  privacy: '隐私防偷窥 🙈',
  previewLeft: '松手贴左边偷看 👀',
  previewRight: '松手贴右边偷看 👀',
  lifted: '被拎起后颈皮 🫳',
  peekLeft: '左侧贴边偷看 👀',
  peekRight: '右侧贴边偷看 👀',
  boop: '戳鼻头斗鸡眼 🤧',
  cross: '生气飞机耳 💢',
  tailGlance: '被戳尾巴警惕 ⚡',
  chin: '挠下巴超享受 💛',
  asleep: '打瞌睡 Zzz',
  doze: '点头钓鱼犯困 😵💫',
  yawn: '打哈欠 🥱',
  stretch: '伸大懒腰 🐱',
  groom: '舔爪洗脸 🐾',
  knead: '键盘踩奶 🍞',
  curious: '好奇大圆瞳 ✨',
  purring: '摸头呼噜中 💛',
  petted: '被摸头呼噜中 💛',
  calm: '平静待机 🐾',
  calm3d: '平静待机 3D 🐾',
});

const MOOD_ORDER = Object.freeze([
  'privacy', 'previewLeft', 'previewRight', 'lifted', 'peekLeft', 'peekRight', 'boop', 'cross', 'tailGlance',
  'chin', 'asleep', 'doze', 'yawn', 'stretch', 'groom', 'knead', 'curious', 'purring', 'petted',
]);

// The mood text of a pet from what it shows now. `pet` has: privacy, lifted,
// cross, curious, purring, petted (booleans); previewEdge and peekEdge (the
// edge of a preview and the edge the peek is drawn at); act (the idle act's
// kind or null); and the levels peek, boop, tailGlance, chin and sleep (0..1).
// A renderer leaves out what it does not have; `fallback` names the resting mood.
export function moodOf(pet, fallback) {
  const peeking = pet.peek > 0.45;
  const holds = {
    privacy: pet.privacy,
    previewLeft: pet.previewEdge === 'left',
    previewRight: pet.previewEdge === 'right',
    lifted: pet.lifted,
    peekLeft: peeking && pet.peekEdge !== 'right',
    peekRight: peeking && pet.peekEdge === 'right',
    boop: pet.boop > 0.15,
    cross: pet.cross,
    tailGlance: pet.tailGlance > 0.25,
    chin: pet.chin > 0.25,
    asleep: pet.sleep > 0.5,
    doze: pet.act === 'doze',
    yawn: pet.act === 'yawn',
    stretch: pet.act === 'stretch',
    groom: pet.act === 'groom',
    knead: pet.act === 'knead',
    curious: pet.curious,
    purring: pet.purring,
    petted: pet.petted,
  };
  const name = MOOD_ORDER.find((n) => holds[n]);
  return MOOD_TEXTS[name ?? fallback];
}
