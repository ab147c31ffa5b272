// The settings as every page reads them: the default record, the words each text
// setting takes (in the order the menus and the MCP catalogue offer them, and the
// word anything else reads as), the numeric ranges, and the program's version.
// All of it comes from the native side: the build writes nativeConstants.js from
// the native settings table.
import { APP_VERSION, SETTINGS_DEFAULTS, SETTING_WORDS, SETTING_RANGES } from './nativeConstants.js';

export { APP_VERSION, SETTING_WORDS, SETTING_RANGES };

// A fresh copy of the native default record, key for key: a page's settings
// mirror until the stored record arrives.
export function defaultMirror() {
  return structuredClone(SETTINGS_DEFAULTS);
}

// Whether `value` is a settings record (an object that is not an array).
export function isSettingsRecord(value) {
  return !!value && typeof value === 'object' && !Array.isArray(value);
}

// Whether `value` is one of the words of the setting `key`.
export function isSettingWord(key, value) {
  return SETTING_WORDS[key].words.includes(value);
}

// `value` when it is one of the setting's words, else the setting's fallback.
export function settingWord(key, value) {
  return isSettingWord(key, value) ? value : SETTING_WORDS[key].fallback;
}

// The features that can keep the pet off the desktop, each with its hide-pet flag:
// a flag counts only while its feature is on.
export const HIDE_PET_RULES = Object.freeze([
  Object.freeze({ flag: 'obsHidePet', feature: 'obsEnabled' }),
  Object.freeze({ flag: 'liveHidePet', feature: 'liveCaptureEnabled' }),
]);

// Whether the record keeps the pet off the desktop (for the OBS source or the
// live window).
export function petHidden(record) {
  return HIDE_PET_RULES.some(({ flag, feature }) => record[feature] === true && record[flag] === true);
}
