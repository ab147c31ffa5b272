// The pages' texts in five languages and their lookup. The texts themselves
// are the locale documents (locales/*.json), which the build turns into the
// module localeData.js; a page installs them once at start with
// installLocaleDocuments(LOCALE_DOCUMENTS) before it shows any text.
import { isMacPlatform } from './platform.js';

const LOCALE_CODES = ['zh-CN', 'zh-TW', 'en-US', 'ja-JP', 'ko-KR'];
const FALLBACK_LOCALE = 'en-US';

function flattenLocale(doc, prefix, out) {
  for (const [name, value] of Object.entries(doc)) {
    if (name === '_version') continue;
    const key = prefix ? `${prefix}.${name}` : name;
    if (typeof value === 'string') out.set(key, value);
    else if (value && typeof value === 'object' && !Array.isArray(value)) flattenLocale(value, key, out);
  }
  return out;
}

const TABLES = new Map();

// Takes the locale documents (code -> document) as the texts of the lookup.
export function installLocaleDocuments(documents) {
  TABLES.clear();
  for (const code of LOCALE_CODES) {
    if (documents && documents[code]) TABLES.set(code, flattenLocale(documents[code], '', new Map()));
  }
}

function normalizeLocale(tag) {
  let t = String(tag ?? '').trim();
  const dot = t.indexOf('.');
  if (dot >= 0) t = t.slice(0, dot);
  const at = t.indexOf('@');
  if (at >= 0) t = t.slice(0, at);
  if (!t) return FALLBACK_LOCALE;
  const parts = t.replace(/_/g, '-').toLowerCase().split('-');
  switch (parts[0]) {
    case 'zh':
      return parts.some((p) => p === 'hant' || p === 'tw' || p === 'hk' || p === 'mo') ? 'zh-TW' : 'zh-CN';
    case 'ja':
      return 'ja-JP';
    case 'ko':
      return 'ko-KR';
    default:
      return FALLBACK_LOCALE;
  }
}

function browserLocale() {
  const nav = typeof navigator !== 'undefined' ? navigator : null;
  const preferred = (nav && Array.isArray(nav.languages) && nav.languages[0]) || (nav && nav.language) || 'zh-CN';
  return normalizeLocale(preferred);
}

let currentLocale = browserLocale();

export function normalizeLanguageSetting(setting) {
  const t = String(setting ?? '').trim();
  if (!t || t.toLowerCase() === 'auto') return 'auto';
  return normalizeLocale(t);
}

export function setLocale(setting, resolved) {
  const wanted = normalizeLanguageSetting(setting);
  if (wanted === 'auto') {
    const r = String(resolved ?? '').trim();
    currentLocale = r ? normalizeLocale(r) : browserLocale();
  } else {
    currentLocale = wanted;
  }
  if (typeof document !== 'undefined' && document.documentElement) {
    document.documentElement.setAttribute('lang', currentLocale);
  }
  return currentLocale;
}

export function translate(key, values) {
  let text = TABLES.get(currentLocale)?.get(key);
  if (text === undefined) text = TABLES.get(FALLBACK_LOCALE)?.get(key);
  if (text === undefined) text = String(key);
  if (values && typeof values === 'object') {
    for (const [name, value] of Object.entries(values)) {
      text = text.split(`{${name}}`).join(String(value));
    }
  }
  return text;
}

function platformKey(key) {
  if (key === 'menu.toggle_lock') return isMacPlatform() ? 'menu.toggle_lock_macos' : 'menu.toggle_lock_windows';
  return key;
}

export function applyTranslations(root = document) {
  for (const el of root.querySelectorAll('[data-i18n]')) {
    const key = el.getAttribute('data-i18n');
    if (key) el.textContent = translate(platformKey(key));
  }
  for (const el of root.querySelectorAll('[data-i18n-title]')) {
    const key = el.getAttribute('data-i18n-title');
    if (key) el.setAttribute('title', translate(platformKey(key)));
  }
}

export function breedName(id, fallback, builtin) {
  if (builtin !== false) {
    const text = TABLES.get(currentLocale)?.get(`breeds.${id}`);
    if (text) return text;
  }
  return fallback;
}
