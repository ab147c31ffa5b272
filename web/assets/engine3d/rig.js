// The figure's scene subtree: body, hind paws, collar, head pivot with ears,
// eyes, face features, yawn mouth, headset. Contour-dependent geometry is
// rebuilt only when the contour key changes.
import * as THREE from 'three';
import {
  BodyShape, buildEarGeometry, earPlacement, makeCurvedFacePatchGeo, makePlushPawGeo, buildNoseGeometry,
  updateMouthTube, buildTongueTipGeometry, buildYawnGeometries, buildEyebrowsGeometry, buildWhiskersGeometry,
  contourKey, eyeLayout, buildCollar, buildGamingHeadset, noseYOf, HEAD_Y, COLLAR_Y,
} from './figure.js';
import { TubeMesh, staticTubeGeometry } from './geometry.js';
import { makeEyeMaterial } from './materials.js';

export const HOME_POS = Object.freeze({ x: 0.02, y: 0, z: -0.02 });
export const FIGURE_SCALE = 0.9;

// How finely the figure's rounded parts are divided: segments around the body
// and the ears, steps up the body's profile, each way across an eye patch, and
// around and down a paw. Around, the light level departs from a true circle by
// half a pixel at most at the pet's size; up the profile, its steps of some six
// pixels depart from the curve by a tenth of a pixel at the head's top, where it
// bends most; the paws, some thirty pixels across, by a third of a pixel; and
// the eye patches still lie on the head.
export const FIGURE_DETAIL = Object.freeze({
  full: Object.freeze({ bodySides: 56, bodyRings: 48, earSides: 26, eyeSegments: 20, pawSegments: [18, 12] }),
  light: Object.freeze({ bodySides: 32, bodyRings: 32, earSides: 16, eyeSegments: 12, pawSegments: [12, 8] }),
});

function replaceGeometry(mesh, geo) {
  if (mesh.geometry) mesh.geometry.dispose();
  mesh.geometry = geo ?? new THREE.BufferGeometry();
}

export class CatRig {
  constructor(fur, basics, caps, contour, shadowTexture, detail = FIGURE_DETAIL.full) {
    this.fur = fur;
    this.detail = detail;
    this.basics = basics;
    this.caps = caps;
    this.catRoot = new THREE.Group();
    this.catRoot.position.set(HOME_POS.x, HOME_POS.y, HOME_POS.z);
    this.catRoot.scale.setScalar(FIGURE_SCALE);

    this.catShadow = new THREE.Mesh(
      new THREE.PlaneGeometry(2.15, 1.75),
      new THREE.MeshBasicMaterial({ map: shadowTexture, transparent: true, opacity: 0.78, depthWrite: false }),
    );
    this.catShadow.rotation.x = -Math.PI / 2;
    this.catShadow.position.set(0, 0.003, 0.02);
    this.catRoot.add(this.catShadow);

    this.bodyMaterial = fur.createMaterial('CAT_BODY');
    this.bodyMesh = new THREE.Mesh(new THREE.BufferGeometry(), this.bodyMaterial);
    this.bodyMesh.frustumCulled = false;
    this.catRoot.add(this.bodyMesh);

    this.pawGeo = makePlushPawGeo(...detail.pawSegments);
    this.pawMaterial = fur.createMaterial('PAW');
    this.hindPaws = [-1, 1].map((s) => {
      const m = new THREE.Mesh(this.pawGeo, this.pawMaterial);
      m.scale.set(0.185, 0.11, 0.165);
      m.position.set(s * 0.56, 0.065, 0.34);
      m.rotation.y = s * 0.24;
      m.userData.base = new THREE.Vector3(s * 0.56, 0.065, 0.34);
      this.catRoot.add(m);
      return m;
    });

    this.headMount = new THREE.Group();
    this.headMount.position.set(0, HEAD_Y, 0);
    this.headMount.rotation.order = 'YXZ';
    this.catRoot.add(this.headMount);

    this.ears = [-1, 1].map((s) => {
      const group = new THREE.Group();
      const mesh = new THREE.Mesh(new THREE.BufferGeometry(), fur.createMaterial('EAR', s));
      mesh.scale.z = 0.56;
      group.add(mesh);
      this.headMount.add(group);
      return { side: s, group, mesh };
    });

    this.eyes = [-1, 1].map((s) => {
      const material = makeEyeMaterial(s);
      const patch = new THREE.Mesh(new THREE.BufferGeometry(), material);
      patch.renderOrder = 10;
      const closed = new THREE.Mesh(new THREE.BufferGeometry(), basics.lid);
      const squint = new THREE.Mesh(new THREE.BufferGeometry(), basics.squint);
      const happy = new THREE.Mesh(new THREE.BufferGeometry(), basics.lid);
      const blush = new THREE.Mesh(new THREE.BufferGeometry(), basics.blush);
      for (const m of [closed, squint, happy]) {
        m.renderOrder = 14;
        m.visible = false;
      }
      blush.renderOrder = 9;
      blush.visible = false;
      this.headMount.add(patch, closed, squint, happy, blush);
      return { side: s, material, patch, closed, squint, happy, blush, layout: null };
    });

    this.whiskers = new THREE.Mesh(new THREE.BufferGeometry(), basics.whisker);
    this.whiskers.renderOrder = 12;
    this.eyebrows = new THREE.Mesh(new THREE.BufferGeometry(), basics.eyebrow);
    this.eyebrows.renderOrder = 13;
    this.eyebrows.visible = false;
    this.faceGroup = new THREE.Group();
    this.nose = new THREE.Mesh(new THREE.BufferGeometry(), basics.nose);
    this.nose.renderOrder = 12;
    this.mouthTube = new TubeMesh(23, 4, basics.mouth, 12);
    this.mouth = this.mouthTube.mesh;
    this.tongueTip = new THREE.Mesh(buildTongueTipGeometry(), basics.tongueTip);
    this.tongueTip.renderOrder = 11;
    this.faceGroup.add(this.nose, this.mouth, this.tongueTip);

    const yawn = buildYawnGeometries();
    this.yawnGroup = new THREE.Group();
    this.yawnGroup.rotation.x = 0.14;
    this.yawnInside = new THREE.Mesh(yawn.inside, basics.yawnInside);
    this.yawnInside.renderOrder = 15;
    this.yawnTongue = new THREE.Mesh(yawn.tongue, basics.yawnTongue);
    this.yawnTongue.renderOrder = 16;
    this.yawnGroup.add(this.yawnInside, this.yawnTongue);
    this.yawnGroup.visible = false;
    this.lickTongue = new THREE.Mesh(new THREE.CircleGeometry(0.04, 16), basics.lickTongue);
    this.lickTongue.scale.set(0.88, 1.08, 1);
    this.lickTongue.renderOrder = 16;
    this.lickTongue.visible = false;
    this.headMount.add(this.whiskers, this.eyebrows, this.faceGroup, this.yawnGroup, this.lickTongue);

    this.headset = buildGamingHeadset({ strip: basics.headsetStrip, mic: basics.headsetMic });
    this.headMount.add(this.headset.group);

    this.contour = null;
    this.tailFluffy = false;
    this.key = null;
    this.applyContour(contour, false);
  }

  /** Stores the contour and rebuilds the contour geometry when its key changed; true when rebuilt. */
  applyContour(contour, tailFluffy) {
    this.contour = contour;
    this.tailFluffy = !!tailFluffy;
    const key = contourKey(contour);
    if (key === this.key) return false;
    this.key = key;
    const c = contour;
    const shape = new BodyShape(c);
    this.shape = shape;
    const { bodySides, bodyRings, earSides, eyeSegments } = this.detail;
    replaceGeometry(this.bodyMesh, shape.buildGeometry(bodySides, bodyRings));

    const earGeo = buildEarGeometry(c.earShape, earSides);
    this.earPlace = earPlacement(c);
    this.ears.forEach((ear, i) => {
      replaceGeometry(ear.mesh, i === 0 ? earGeo : earGeo.clone());
      ear.group.position.set(ear.side * this.earPlace.x, this.earPlace.y, -0.015);
      ear.group.rotation.set(-0.06, 0, -ear.side * this.earPlace.tilt);
      ear.group.scale.set(...this.earPlace.scale);
    });

    const S = c.eyeScale;
    for (const eye of this.eyes) {
      const s = eye.side;
      const L = eyeLayout(c, s);
      eye.layout = L;
      replaceGeometry(eye.patch, makeCurvedFacePatchGeo(shape, L.cx, L.cy, L.rx, L.ry, 0.024, eyeSegments));
      const lifted = (fx) => (u, out) => {
        const [x, y] = fx(u);
        return out.set(x, y, shape.surfaceZ(x, y) + 0.028);
      };
      const sinU = (u) => Math.sin(Math.PI * u);
      replaceGeometry(eye.closed, staticTubeGeometry(17, 6,
        lifted((u) => [L.cx - 0.132 * S + 0.264 * S * u, L.cy - 0.042 * S * sinU(u)]), (u) => 0.012 + 0.005 * sinU(u)));
      replaceGeometry(eye.squint, staticTubeGeometry(17, 6,
        lifted((u) => [L.cx - 0.132 * S + 0.264 * S * u, L.cy - 0.012 * S * sinU(u) - s * (u - 0.5) * 0.016 * S]),
        (u) => 0.011 + 0.004 * sinU(u)));
      replaceGeometry(eye.happy, staticTubeGeometry(17, 6,
        lifted((u) => [L.cx - 0.128 * S + 0.256 * S * u, L.cy - 0.014 + 0.05 * S * sinU(u)]), (u) => 0.012 + 0.005 * sinU(u)));
      const bx = L.cx + s * 0.06 * c.headWidth;
      replaceGeometry(eye.blush, makeCurvedFacePatchGeo(shape, bx, L.cy - 0.155, 0.1 * c.blushScale, 0.056 * c.blushScale, 0.016, 8));
    }

    this.noseY = noseYOf(c);
    replaceGeometry(this.nose, c.noseShape === 'none' ? null : buildNoseGeometry(c.noseShape, c.noseScale));
    this.nose.position.set(0, this.noseY, shape.surfaceZ(0, this.noseY) + 0.024);
    updateMouthTube(this.mouthTube, shape, c);
    const b = this.noseY - 0.034 - 0.048 * c.mouthOffsetY;
    this.tongueTip.position.set(0, b, shape.surfaceZ(0, b - 0.02) + 0.022);
    this.tongueTip.scale.setScalar(c.mouthScale);
    this.yawnGroup.position.set(0, -0.092, Math.max(shape.surfaceZ(0, -0.092), shape.surfaceZ(0, -0.152)) + 0.03);
    this.lickTongue.position.set(0, -0.112, shape.surfaceZ(0, -0.112) + 0.032);
    replaceGeometry(this.whiskers, buildWhiskersGeometry(shape, c));
    replaceGeometry(this.eyebrows, buildEyebrowsGeometry(shape, c));
    this.hasEyebrows = c.eyebrowStyle !== 'none';
    this.eyebrows.visible = this.hasEyebrows;
    this.whiskers.visible = c.whiskerLength > 0.01;
    return true;
  }

  /** Builds (or rebuilds) the collar for the current body. */
  buildCollar() {
    if (this.collar) {
      this.catRoot.remove(this.collar.group);
      this.collar.group.traverse((o) => {
        if (o.geometry && o.geometry !== this.caps.start && o.geometry !== this.caps.end) o.geometry.dispose();
      });
    }
    this.collar = buildCollar(this.shape, this.basics, this.caps.start, this.caps.end);
    this.collar.group.position.y = COLLAR_Y;
    this.collar.group.visible = false;
    this.catRoot.add(this.collar.group);
    return this.collar;
  }
}
