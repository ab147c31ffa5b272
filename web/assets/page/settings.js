// The page's copy of the settings (the mirror) and what the page reads from it:
// the normalised values, the current pet and the headset rule.
import { DEFAULT_TAIL_KEY_IDS } from '../catEngine.js';
import { S, update } from './state.js';
import { settingWord } from '../settingsSchema.js';
import { adoptSettings as adoptInto } from '../menuActions.js';

// Takes a stored settings record (a get_settings reply, a settings event or a
// command's answer) as the mirror; anything but a record is ignored.
export function adoptSettings(record) {
  adoptInto(update, record);
}

export function normalizedSettings(m = S.mirror) {
  return {
    layout: settingWord('keyboardLayout', m.keyboardLayout),
    orientation: settingWord('keyboardOrientation', m.keyboardOrientation),
    tailMode: settingWord('tailKeyMode', m.tailKeyMode),
    tailKeys: Array.isArray(m.tailKeyIds) ? m.tailKeyIds : DEFAULT_TAIL_KEY_IDS,
    collar: settingWord('collarColor', m.collarColor),
    renderMode: settingWord('renderMode', m.renderMode),
    headphoneMode: settingWord('headphoneMode', m.headphoneMode),
    fpsCap: m.fpsCap === 30 ? 30 : 0,
  };
}

export function currentPet() {
  return S.petList.find((p) => p && p.id === S.mirror.catBreed) ?? S.petList[0] ?? null;
}

// The sprite pet never wears the headset; "auto" follows the game state.
export function headphonesWanted() {
  if (S.mirror.catBreed === 'nerimo') return false;
  const mode = normalizedSettings().headphoneMode;
  if (mode === 'on') return true;
  if (mode === 'auto') return S.gameActive;
  return false;
}
