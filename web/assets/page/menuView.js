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

// The pet's emoji and its name without a leading copy of that emoji.
export function headerParts(pet) {
  const emoji = pet.emoji || '🐱';
  let name = petName(pet);
  if (name.startsWith(emoji)) name = name.slice(emoji.length).replace(/^\s+/, '');
  return { emoji, name };
}

export function menuHeaderText(pet) {
  const { emoji, name } = headerParts(pet);
  return `${emoji} Mewrix ${name}`;
}

// Rebuilds `box` with one pill per pet, `active` on those `isCurrent` names.
// The menu window's page draws its pet chips with it too.
export function renderPetChips(box, pets, isCurrent) {
  box.replaceChildren();
  for (const pet of pets) {
    if (!pet || typeof pet !== 'object') continue;
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'breed-pill';
    b.setAttribute('data-breed', String(pet.id ?? ''));
    const label = breedPillLabel(pet);
    b.textContent = label;
    b.title = label;
    b.style.setProperty('--pill-accent', pet.accentColor || (pet.id === 'ragdoll' ? '#7ac7ff' : '#c8f538'));
    if (isCurrent(pet)) b.classList.add('active');
    box.appendChild(b);
  }
}

export function renderBreedPills() {
  if (el.breedPills) renderPetChips(el.breedPills, S.petList, (pet) => pet.id === S.mirror.catBreed);
}

function showPercent(slider, valueButton, range, n) {
  if (slider) {
    slider.value = String(n);
    slider.style.setProperty('--pct', fillText(range, n));
  }
  if (valueButton) valueButton.textContent = `${n}%`;
}

// Shows a scale on a slider and its value button.
export function showScale(slider, valueButton, scale) {
  showPercent(slider, valueButton, SCALE_PERCENT, scalePercent(scale));
}

// Shows an opacity on a slider and its value button.
export function showOpacity(slider, valueButton, opacity) {
  showPercent(slider, valueButton, OPACITY_PERCENT, Math.round(normalizeOpacity(opacity) * 100));
}

export function applyScaleUi(scale) {
  showScale(el.scaleSlider, el.scaleValue, scale);
}

export function applyOpacityUi(opacity) {
  showOpacity(el.opacitySlider, el.opacityValue, opacity);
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
