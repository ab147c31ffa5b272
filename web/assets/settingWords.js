// The words each text setting takes, in the order the menus and the MCP catalogue
// offer them, and the word anything else reads as. The native settings record
// holds the same lists (a test holds the two side by side).
export const SETTING_WORDS = Object.freeze({
  renderMode: { words: ['2d', '3d'], fallback: '3d' },
  collarColor: { words: ['none', 'red', 'blue', 'pink', 'green'], fallback: 'none' },
  headphoneMode: { words: ['auto', 'on', 'off'], fallback: 'off' },
  keyboardLayout: { words: ['65', '108'], fallback: '65' },
  keyboardOrientation: { words: ['cat', 'viewer'], fallback: 'cat' },
  tailKeyMode: { words: ['smart', 'custom', 'edge', 'off'], fallback: 'smart' },
  liveChromaColor: { words: ['blue', 'green', 'magenta'], fallback: 'blue' },
});

// Whether `value` is one of the words of the setting `key`.
export function isSettingWord(key, value) {
  return SETTING_WORDS[key].words.includes(value);
}

// `value` when it is one of the setting's words, else the setting's fallback.
export function settingWord(key, value) {
  return isSettingWord(key, value) ? value : SETTING_WORDS[key].fallback;
}
