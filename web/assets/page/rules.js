// The pet window's scale and opacity rules as the pages apply them. The ranges
// are whole percentages (the sliders' units); a fraction is the percentage over
// 100, so 20 % is exactly the 0.2 the native settings hold.
import { SETTING_RANGES } from '../settingsSchema.js';

function percentRange({ min, max }) {
  return Object.freeze({ min: Math.round(min * 100), max: Math.round(max * 100) });
}

export const SCALE_PERCENT = percentRange(SETTING_RANGES.scale);
export const OPACITY_PERCENT = percentRange(SETTING_RANGES.opacity);

function clampFraction(range, value) {
  return Math.min(range.max / 100, Math.max(range.min / 100, value));
}

// A scale fraction kept inside the pet window's range.
export function clampScale(value) {
  return clampFraction(SCALE_PERCENT, value);
}

// A slider's percentage as a fraction of its range.
export function sliderFraction(range, percent) {
  return clampFraction(range, Number(percent) / 100);
}

// The opacity as a fraction: not a number gives 1; a value from 10 to 100 is an
// old percentage; the result lies in the opacity range.
export function normalizeOpacity(value) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 1;
  let v = value;
  if (v >= 10 && v <= 100) v /= 100;
  return clampFraction(OPACITY_PERCENT, v);
}

// The whole percentage a scale shows as (the range's lower end for nonsense).
export function scalePercent(scale) {
  return Math.min(SCALE_PERCENT.max, Math.max(SCALE_PERCENT.min, Math.round(Number(scale) * 100) || SCALE_PERCENT.min));
}

// Where a percentage lies along a range, as the CSS text of a slider's fill.
export function fillText(range, percent) {
  return `${(((percent - range.min) / (range.max - range.min)) * 100).toFixed(1)}%`;
}
