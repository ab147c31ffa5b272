// What the in-page menu shows: the pet pills and header, the sliders, the check
// marks and the marked pills, all drawn from the settings.
import { translate, breedName } from '../i18n.js';
import { S, el } from './state.js';
import { OPACITY_PERCENT, SCALE_PERCENT, fillText, normalizeOpacity, scalePercent } from './rules.js';

function petName(pet) {
  return breedName(pet.id, pet.name ?? pet.id ?? '', pet.builtin);
}

export function breedPillLabel(pet) {
  const name = petName(pet);
  if (pet.emoji) return name.startsWith(pet.emoji) ? name : `${pet.emoji} ${name}`;
  return `🐱 ${name}`;
}

export function menuHeaderText(pet) {
  const emoji = pet.emoji || '🐱';
  let name = petName(pet);
  if (name.startsWith(emoji)) name = name.slice(emoji.length).replace(/^\s+/, '');
  return `${emoji} Mewrix ${name}`;
}

export function renderBreedPills() {
  const box = el.breedPills;
  if (!box) return;
  box.replaceChildren();
  for (const pet of S.petList) {
    if (!pet || typeof pet !== 'object') continue;
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'breed-pill';
    b.setAttribute('data-breed', String(pet.id ?? ''));
    const label = breedPillLabel(pet);
    b.textContent = label;
    b.title = label;
    b.style.setProperty('--pill-accent', pet.accentColor || (pet.id === 'ragdoll' ? '#7ac7ff' : '#c8f538'));
    if (pet.id === S.mirror.catBreed) b.classList.add('active');
    box.appendChild(b);
  }
}

export function applyScaleUi(scale) {
  const n = scalePercent(scale);
  if (el.scaleSlider) {
    el.scaleSlider.value = String(n);
    el.scaleSlider.style.setProperty('--pct', fillText(SCALE_PERCENT, n));
  }
  if (el.scaleValue) el.scaleValue.textContent = `${n}%`;
}

export function applyOpacityUi(opacity) {
  const n = Math.round(normalizeOpacity(opacity) * 100);
  if (el.opacitySlider) {
    el.opacitySlider.value = String(n);
    el.opacitySlider.style.setProperty('--pct', fillText(OPACITY_PERCENT, n));
  }
  if (el.opacityValue) el.opacityValue.textContent = `${n}%`;
}

// Check marks of the on/off rows.
export function setChecks(m) {
  const checks = {
    'chk-privacy': m.privacyPasswordGuard !== false,
    'chk-bubbles': !!m.showKeyBubbles,
    'chk-lock': !!m.clickThroughLocked,
    'chk-sound': !!m.soundEnabled,
    'chk-typing-sound': !!m.typingSoundEnabled,
    'chk-top': !!m.alwaysOnTop,
    'chk-autostart': !!m.autostart,
    'chk-mcp': !!m.mcpEnabled,
  };
  for (const [id, on] of Object.entries(checks)) {
    const node = document.getElementById(id);
    if (node) node.textContent = on ? '✓' : '';
  }
}

// Marks the pill whose attribute holds the value.
export function markPills(attr, value) {
  if (!el.contextMenu) return;
  for (const pill of el.contextMenu.querySelectorAll(`[${attr}]`)) {
    pill.classList.toggle('active', pill.getAttribute(attr) === value);
  }
}

export function setHidden(id, hidden) {
  const node = document.getElementById(id);
  if (node) node.classList.toggle('hidden', hidden);
}

export function showAdminRow() {
  const adminBtn = document.getElementById('btn-restart-admin');
  if (adminBtn) {
    adminBtn.classList.toggle('hidden', !S.adminStatus.supported);
    adminBtn.disabled = !!S.adminStatus.elevated;
  }
  const adminLabel = document.getElementById('admin-restart-label');
  if (adminLabel) adminLabel.textContent = translate(S.adminStatus.elevated ? 'menu.admin_ready' : 'menu.admin_restart');
}
