// The 3D pet's look: a pet record becomes the figure's contour, fur palette,
// face parts and eye shading; the chroma background replaces transparency.
import * as THREE from 'three';
import { buildPalette } from './palette.js';
import { placeCollar } from './behaviour.js';
import { clamp } from './common.js';
import { normalizeSkinContour } from './shared.js';

export function applySkin(e, skin) {
  e.currentSkin = skin ?? null;
  const s = skin && typeof skin === 'object' ? skin : {};
  const contour = normalizeSkinContour(s);
  if (e.rig.applyContour(contour, !!s.tailFluffy)) {
    // The collar hugs the neck of the new body.
    const shown = e.rig.collar.group.visible;
    e.rig.buildCollar();
    e.rig.collar.group.visible = shown;
    placeCollar(e);
  }
  const pal = buildPalette(s, e.renderStyle);
  e.currentPalette = pal;
  e.fur.applyPalette(pal, Array.isArray(s.spots) ? s.spots : []);
  e.desk.setAccentColors(pal.accent, pal.accentRight);
  e.desk.setStyle(e.renderStyle);
  const b = e.basics;
  b.toe.color.set(pal.toe);
  b.whisker.color.set(pal.whisker);
  b.whisker.opacity = pal.whiskerOpacity;
  b.blush.color.set(pal.blush ?? '#f4889e');
  b.lid.color.set(pal.lid);
  b.squint.color.set(pal.squintLine);
  const rig = e.rig;
  rig.nose.visible = !!pal.nose && contour.noseShape !== 'none';
  rig.mouth.visible = !!pal.mouth && contour.mouthShape !== 'none';
  rig.faceGroup.visible = rig.nose.visible || rig.mouth.visible;
  rig.tongueTip.visible = rig.mouth.visible && contour.mouthShape === 'blep';
  e.mouthShown = rig.mouth.visible;
  e.tongueShown = rig.tongueTip.visible;
  if (pal.nose) b.nose.color.set(pal.nose);
  if (pal.mouth) b.mouth.color.set(pal.mouth);
  b.eyebrow.color.set(pal.eyebrow ?? pal.lid);
  const shapeCode = { round: 1, slit: 2, dot: 3, star: 4 }[contour.pupilShape] ?? 0;
  const lash = pal.isDarkFur ? '#0b0c10' : pal.lid;
  for (const eye of rig.eyes) {
    const u = eye.material.uniforms;
    const right = eye.side > 0;
    u.uEyeTop.value.set(right && pal.rightEyeTop ? pal.rightEyeTop : pal.eyeTop);
    u.uEyeBottom.value.set(right && pal.rightEyeBottom ? pal.rightEyeBottom : pal.eyeBottom);
    u.uPupilCol.value.set(pal.pupil);
    u.uLashCol.value.set(lash);
    u.uRestSquint.value = contour.eyeSquint;
    u.uPupilShape.value = shapeCode;
    u.uIs3D.value = e.renderStyle === '3d' ? 1 : 0;
    u.uLimbalAmt.value = pal.isDarkFur ? 0.22 : 0.56;
  }
  e.wakeRendering();
}

export function applyChromaKey(e) {
  if (e.disposed) return;
  if (e.chromaKeyBg) {
    e.renderer.setClearColor(new THREE.Color(e.chromaKeyBg), 1);
    e.rig.catShadow.visible = false;
  } else {
    e.renderer.setClearColor(0x000000, 0);
    e.rig.catShadow.visible = clamp(e.peekAmt, 0, 1) < 0.35;
  }
  for (const m of e.desk.floorShadows) m.visible = !e.chromaKeyBg;
}
