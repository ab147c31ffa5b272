#include "cats/builtin.h"

namespace mewrix::cats {

namespace {

CatSkinConfig black() {
  CatSkinConfig c;
  c.id = "black";
  c.name = "米芮斯";
  c.emoji = "\U0001F408\u200D\u2B1B";  // black cat: cat, zero-width joiner, black square
  c.furColor = "#141314";
  c.legLineColor = "rgba(210, 212, 216, 0.64)";
  c.pattern = "solid";
  c.earOuterColor = "#141314";
  c.tailColor = "#141314";
  c.tailFluffy = false;
  c.tailStripes = false;
  c.eyeColorTop = "#d4f044";
  c.eyeColorBottom = "#d4f044";
  c.pupilColor = "#0e0e10";
  c.eyeCatchlight = false;
  c.squintColor = "#d4f044";
  c.whiskerColor = "rgba(205, 208, 214, 0.54)";
  c.armColor = "#141314";
  c.pawColor = "#141314";
  c.armCreaseColor = "rgba(216, 218, 222, 0.64)";
  c.accentColor = "#d2f244";
  c.accentSideColor = "#8cb014";
  c.builtin = true;
  return c;
}

CatSkinConfig ragdoll() {
  CatSkinConfig c;
  c.id = "ragdoll";
  c.name = "布偶猫";
  c.emoji = "🐱";
  c.furColor = "#fbf9f3";
  c.furSecondaryColor = "#e8e2d6";
  c.outlineColor = "#5d5148";
  c.legLineColor = "rgba(93, 81, 72, 0.65)";
  c.pattern = "bicolor";
  c.maskColor = "#9e8e7f";
  c.foreheadBridgeColor = "#d0c2b0";
  c.flankColor = "#8a7b6c";
  c.bellyBibColor = "#fbf9f3";
  c.earOuterColor = "#8b7c6e";
  c.earTipColor = "#463b33";
  c.earInnerColor = "#dec4be";
  c.earTuftColor = "#fcf9f2";
  c.tailColor = "#726356";
  c.tailTipColor = "#584b40";
  c.tailFluffy = true;
  c.tailStripes = false;
  c.eyeColorTop = "#2c5594";
  c.eyeColorBottom = "#a3d2f2";
  c.pupilColor = "#101624";
  c.eyeCatchlight = true;
  c.eyeRimColor = "rgba(34, 39, 54, 0.85)";
  c.squintColor = "#212533";
  c.squintGlowColor = "rgba(174, 224, 255, 0.72)";
  c.noseColor = "#ee8e9e";
  c.mouthColor = "rgba(72, 77, 92, 0.80)";
  c.blushColor = "#f492a6";
  c.whiskerColor = "rgba(98, 86, 76, 0.52)";
  c.armColor = "#f9f6ef";
  c.pawColor = "#fcfaf4";
  c.pawOutlineColor = "#5d5148";
  c.accentColor = "#7ac7ff";
  c.accentSideColor = "#4690d8";
  c.builtin = true;
  return c;
}

CatSkinConfig orange_tabby() {
  CatSkinConfig c;
  c.id = "orange-tabby";
  c.name = "大橘猫";
  c.emoji = "🍊";
  c.furColor = "#f2a452";
  c.furSecondaryColor = "#e38c38";
  c.outlineColor = "#6b4322";
  c.legLineColor = "rgba(107, 67, 34, 0.60)";
  c.pattern = "tabby";
  c.bellyBibColor = "#fdf6e8";
  c.stripeColor = "#b85d19";
  c.earOuterColor = "#e38c38";
  c.earInnerColor = "#f3b9b5";
  c.tailColor = "#eb9640";
  c.tailTipColor = "#b85d19";
  c.tailFluffy = false;
  c.tailStripes = true;
  c.eyeColorTop = "#b86b14";
  c.eyeColorBottom = "#ffd369";
  c.pupilColor = "#141210";
  c.eyeCatchlight = true;
  c.eyeRimColor = "rgba(82, 52, 24, 0.78)";
  c.squintColor = "#523318";
  c.noseColor = "#ee8d98";
  c.mouthColor = "rgba(92, 62, 36, 0.80)";
  c.blushColor = "#f596a2";
  c.whiskerColor = "rgba(107, 67, 34, 0.56)";
  c.armColor = "#f2a452";
  c.pawColor = "#fdf6e8";
  c.pawOutlineColor = "#6b4322";
  c.accentColor = "#ffb347";
  c.accentSideColor = "#cc7a16";
  c.builtin = true;
  return c;
}

CatSkinConfig calico() {
  CatSkinConfig c;
  c.id = "calico";
  c.name = "三花猫";
  c.emoji = "🌸";
  c.furColor = "#fcfaf5";
  c.furSecondaryColor = "#f1ece2";
  c.outlineColor = "#4f4640";
  c.legLineColor = "rgba(79, 70, 64, 0.60)";
  c.pattern = "calico";
  c.maskColor = "#ea9446";
  c.calicoPatchColor = "#3c3634";
  c.earOuterColor = "#3c3634";
  c.earInnerColor = "#f2bfc4";
  c.tailColor = "#3c3634";
  c.tailTipColor = "#ea9446";
  c.tailFluffy = false;
  c.tailStripes = false;
  c.eyeColorTop = "#5a8f3d";
  c.eyeColorBottom = "#c9e87c";
  c.pupilColor = "#101412";
  c.eyeCatchlight = true;
  c.eyeRimColor = "rgba(46, 44, 42, 0.80)";
  c.squintColor = "#383230";
  c.noseColor = "#ef95a2";
  c.mouthColor = "rgba(76, 68, 66, 0.80)";
  c.blushColor = "#f498a8";
  c.whiskerColor = "rgba(86, 76, 70, 0.56)";
  c.armColor = "#fcfaf5";
  c.pawColor = "#fcfaf5";
  c.pawOutlineColor = "#4f4640";
  c.accentColor = "#ffa6c1";
  c.accentSideColor = "#cc6c8b";
  c.builtin = true;
  return c;
}

CatSkinConfig tuxedo() {
  CatSkinConfig c;
  c.id = "tuxedo";
  c.name = "奶牛猫";
  c.emoji = "🐄";
  c.furColor = "#1d1f24";
  c.furSecondaryColor = "#15171b";
  c.outlineColor = "#141519";
  c.legLineColor = "rgba(120, 126, 138, 0.58)";
  c.pattern = "tuxedo";
  c.bellyBibColor = "#faf9f5";
  c.earOuterColor = "#1d1f24";
  c.earInnerColor = "#dfb6bc";
  c.tailColor = "#1d1f24";
  c.tailTipColor = "#faf9f5";
  c.tailFluffy = false;
  c.tailStripes = false;
  c.eyeColorTop = "#6db840";
  c.eyeColorBottom = "#d8f568";
  c.pupilColor = "#0e1012";
  c.eyeCatchlight = true;
  c.squintColor = "#c8f052";
  c.noseColor = "#ee9aa6";
  c.mouthColor = "rgba(56, 60, 68, 0.78)";
  c.blushColor = "#f492a6";
  c.whiskerColor = "rgba(214, 218, 224, 0.62)";
  c.armColor = "#1d1f24";
  c.pawColor = "#faf9f5";
  c.pawOutlineColor = "#2c2f38";
  c.armCreaseColor = "rgba(216, 218, 222, 0.56)";
  c.accentColor = "#7ee8a6";
  c.accentSideColor = "#3aa666";
  c.builtin = true;
  return c;
}

CatSkinConfig siamese() {
  CatSkinConfig c;
  c.id = "siamese";
  c.name = "暹罗猫";
  c.emoji = "🤎";
  c.furColor = "#f3eadb";
  c.furSecondaryColor = "#e2d4be";
  c.outlineColor = "#4c3b30";
  c.legLineColor = "rgba(76, 59, 48, 0.58)";
  c.pattern = "siamese";
  c.maskColor = "#4a382c";
  c.flankColor = "#cbb9a0";
  c.earOuterColor = "#3e2e24";
  c.earTipColor = "#2c2018";
  c.earInnerColor = "#bfa494";
  c.tailColor = "#4a382c";
  c.tailTipColor = "#2c2018";
  c.tailFluffy = false;
  c.tailStripes = false;
  c.eyeColorTop = "#245ab8";
  c.eyeColorBottom = "#8ad4ff";
  c.pupilColor = "#0e1320";
  c.eyeCatchlight = true;
  c.eyeRimColor = "rgba(28, 22, 18, 0.80)";
  c.squintColor = "#8ad4ff";
  c.noseColor = "#3c2b22";
  c.mouthColor = "rgba(56, 42, 34, 0.78)";
  c.blushColor = "#e89aa6";
  c.whiskerColor = "rgba(98, 82, 70, 0.58)";
  c.armColor = "#5a4638";
  c.pawColor = "#3c2c22";
  c.pawOutlineColor = "#2c2018";
  c.armCreaseColor = "rgba(220, 208, 194, 0.45)";
  c.accentColor = "#72c4ff";
  c.accentSideColor = "#3a84c8";
  c.builtin = true;
  return c;
}

CatSkinConfig nerimo() {
  CatSkinConfig c;
  c.id = "nerimo";
  c.name = "Nerimo";
  c.emoji = "🐳";
  c.furColor = "#2957a4";
  c.furSecondaryColor = "#1d3269";
  c.outlineColor = "#16203d";
  c.pattern = "solid";
  c.tailColor = "#2957a4";
  c.tailTipColor = "#5cc8ff";
  c.tailFluffy = false;
  c.tailStripes = false;
  c.eyeColorTop = "#2563eb";
  c.eyeColorBottom = "#5cc8ff";
  c.pupilColor = "#101b36";
  c.eyeCatchlight = true;
  c.squintColor = "#1e293b";
  c.blushColor = "#ff6e94";
  c.armColor = "#232745";
  c.pawColor = "#fde7df";
  c.pawOutlineColor = "#3d2c35";
  c.accentColor = "#5cc8ff";
  c.accentSideColor = "#2563eb";
  c.builtin = true;
  return c;
}
}  // namespace

std::vector<CatSkinConfig> builtin_cats() {
  return {black(), ragdoll(), orange_tabby(), calico(), tuxedo(), siamese(), nerimo()};
}

}  // namespace mewrix::cats
