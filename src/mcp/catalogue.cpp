// The "tools/list" catalogue and the pet-record schema inside it. Advice to the
// client only: each tool checks its own arguments.
#include <initializer_list>

#include "mcp/mcp.h"
#include "state/settings.h"

namespace mewrix::mcp {

namespace {

using json::Value;

Value typed(const char* type) { return Value{{"type", type}}; }

Value described(const char* type, const char* description) {
  Value v = typed(type);
  v["description"] = description;
  return v;
}

Value enum_of(std::initializer_list<const char*> words) {
  Value a = Value::array();
  for (const char* w : words) a.push_back(w);
  return a;
}

Value string_enum(std::initializer_list<const char*> words, const char* description = nullptr) {
  Value v = typed("string");
  v["enum"] = enum_of(words);
  if (description) v["description"] = description;
  return v;
}

// A text setting's words, from the settings record's own list.
Value setting_enum(std::string_view key, const char* description = nullptr) {
  Value v = typed("string");
  Value a = Value::array();
  for (std::string_view w : state::words_of(key).words) a.push_back(std::string(w));
  v["enum"] = std::move(a);
  if (description) v["description"] = description;
  return v;
}

Value number_range(double lo, double hi, const char* description = nullptr) {
  Value v = typed("number");
  v["minimum"] = lo;
  v["maximum"] = hi;
  if (description) v["description"] = description;
  return v;
}

Value no_arguments() {
  return Value{{"type", "object"}, {"properties", Value::object()}, {"additionalProperties", false}};
}

// Built by assignment: nlohmann's initializer lists copy every nested value.
Value tool(const char* name, const char* description, Value schema) {
  Value v = Value::object();
  v["name"] = name;
  v["description"] = description;
  v["inputSchema"] = std::move(schema);
  return v;
}

Value object_schema(Value properties, std::initializer_list<const char*> required) {
  Value v = typed("object");
  v["properties"] = std::move(properties);
  if (required.size() > 0) v["required"] = enum_of(required);
  return v;
}

Value update_settings_properties() {
  Value p = Value::object();
  p["catBreed"] = typed("string");
  p["renderMode"] = setting_enum("renderMode", "Visual engine mode: '2d' or '3d'.");
  p["collarColor"] = setting_enum("collarColor", "Optional 3D collar & gold bell color.");
  p["headphoneMode"] = setting_enum("headphoneMode", "Gaming headset mode.");
  p["scale"] = number_range(state::kScaleMin, state::kScaleMax);
  p["opacity"] = number_range(state::kOpacityMin, state::kOpacityMax,
                              "Desktop pet overall opacity from 0.2 (20%) to 1.0 (100%, default).");
  p["keyboardLayout"] = setting_enum("keyboardLayout");
  p["keyboardOrientation"] = setting_enum("keyboardOrientation");
  p["tailKeyMode"] = setting_enum("tailKeyMode");
  p["tailKeyIds"] = Value{{"type", "array"}, {"items", typed("string")}};
  for (const char* b : {"showKeyBubbles", "soundEnabled", "typingSoundEnabled", "alwaysOnTop", "clickThroughLocked",
                        "privacyPasswordGuard", "obsEnabled", "obsHidePet", "autostart"})
    p[b] = typed("boolean");
  Value caps = Value::array();
  for (std::uint16_t cap : state::kFpsCapValues) caps.push_back(static_cast<int>(cap));
  p["fpsCap"] = Value{
      {"type", "integer"}, {"enum", std::move(caps)}, {"description", "Frame rate cap: 0 (auto 60), 30 (eco), or 60."}};
  p["language"] = string_enum({"auto", "zh-CN", "zh-TW", "en-US", "ja-JP", "ko-KR"});
  p["obsPort"] = Value{{"type", "integer"}, {"minimum", static_cast<int>(state::kMcpLowestPort)}, {"maximum", 65535}};
  p["liveCaptureEnabled"] = described("boolean",
                                      "Enable/open the borderless chroma-key capture window ('Mewrix Live') for Live "
                                      "Companion Window Capture.");
  p["liveChromaColor"] =
      setting_enum("liveChromaColor",
                   "Chroma-key background color for the Mewrix Live capture window ('blue', 'green', or 'magenta').");
  p["liveHidePet"] = described("boolean", "Hide the desktop pet while the Mewrix Live capture window is active.");
  return p;
}

}  // namespace

json::Value cat_input_schema() {
  Value p = Value::object();
  p["id"] = described("string", "Unique lowercase slug ID, e.g. 'bengal-tiger', 'tibetan-fox', 'my-calico'");
  p["name"] = described("string", "Display name shown in menu, e.g. '霸气小老虎', '淡定藏狐'");
  p["emoji"] = described("string", "Optional emoji badge, e.g. '🐯', '🦊'");
  p["furColor"] = described("string", "Base coat hex color, e.g. '#f2a452'");
  p["outlineColor"] = described("string", "Outer stroke hex color for light coats, e.g. '#5d5148'");
  p["pattern"] = string_enum({"solid", "bicolor", "tuxedo", "tabby", "calico", "siamese"});
  for (const char* c :
       {"furSecondaryColor", "legLineColor",    "maskColor",        "foreheadBridgeColor", "flankColor",
        "bellyBibColor",     "stripeColor",     "calicoPatchColor", "earOuterColor",       "earTipColor",
        "earInnerColor",     "earTuftColor",    "tailColor",        "tailTipColor",        "eyeColorTop",
        "eyeColorBottom",    "pupilColor",      "eyeRimColor",      "squintColor",         "squintGlowColor",
        "noseColor",         "mouthColor",      "blushColor",       "whiskerColor",        "armColor",
        "pawColor",          "pawOutlineColor", "armCreaseColor",   "accentSideColor"})
    p[c] = typed("string");
  for (const char* b : {"tailFluffy", "tailStripes", "eyeCatchlight"}) p[b] = typed("boolean");
  p["rightEyeColorTop"] = described("string", "Heterochromia (odd-eyed): optional viewer-right eye top iris hex color");
  p["rightEyeColorBottom"] =
      described("string", "Heterochromia (odd-eyed): optional viewer-right eye bottom iris hex color");
  p["eyebrowColor"] = described("string", "Optional eyebrow CSS color");
  p["accentColor"] = described("string", "Pressed key & clicked mouse highlight hex color");

  p["faceShape"] = string_enum({"round", "square", "wide", "fox", "oval"},
                               "Head silhouette: round (cat), square (Tibetan fox), wide (tiger/bear), fox (pointed "
                               "chin), oval (bunny/capybara)");
  p["headWidth"] = number_range(0.78, 1.32, "Horizontal head width multiplier (default 1.0)");
  p["jawSquareness"] = number_range(0.0, 1.0, "Jawline & cheek squareness (0.0 round .. 1.0 boxy square face)");
  p["earShape"] = string_enum({"cat", "round", "tall", "small", "wide", "folded", "floppy"},
                              "Ear silhouette: cat, round (tiger/bear/panda), tall (fox/bunny/corgi), small (Tibetan "
                              "fox), wide (fennec), folded (Scottish Fold), floppy (puppy/lop bunny)");
  p["earScale"] = number_range(0.55, 1.55, "Ear size multiplier (default 1.0)");
  p["earSpacing"] = number_range(0.7, 1.35, "Horizontal ear spread multiplier (default 1.0)");
  p["earTilt"] = number_range(-0.45, 0.65, "Extra outward ear tilt in radians (-0.45 upright .. +0.65 outward/droopy)");
  p["eyeSquint"] =
      number_range(0.0, 0.75, "Resting upper-eyelid droop for deadpan/cool gaze (e.g. 0.50 for Tibetan fox)");
  p["eyeScale"] = number_range(0.55, 1.45, "Overall eye size multiplier (default 1.0)");
  p["eyeAspect"] =
      number_range(0.6, 1.4, "Eye height/width ratio (<1.0 sleek narrow almond, >1.0 big tall round eyes)");
  p["eyeSpacing"] = number_range(0.72, 1.35, "Horizontal distance between eyes (0.72 close-set .. 1.35 wide-set)");
  p["eyeOffsetY"] = number_range(-1.0, 1.0, "Vertical eye placement (-1.0 higher .. +1.0 lower cute baby face)");
  p["eyeTilt"] =
      number_range(-0.5, 0.5, "Outer eye corner slant in radians (-0.50 droopy puppy .. +0.50 upturned fox)");
  p["pupilShape"] = string_enum({"oval", "round", "slit", "dot", "star"},
                                "Pupil style: oval (classic cat), round (big anime/puppy), slit (sharp vertical cat "
                                "slit), dot (tiny kawaii bead), star (4-point star sparkle)");
  p["pupilScale"] = number_range(0.4, 1.45, "Pupil size multiplier (default 1.0)");
  p["noseShape"] =
      string_enum({"cat", "round", "wide", "small", "none"},
                  "Nose shape: cat (triangle), round (dog/bear button), wide (tiger/capybara), small (tiny "
                  "dot), none (hidden)");
  p["noseScale"] = number_range(0.5, 1.8, "Nose size multiplier (default 1.0)");
  p["noseOffsetY"] = number_range(-1.0, 1.0, "Vertical nose placement (-1.0 higher .. +1.0 lower)");
  p["mouthShape"] =
      string_enum({"w", "smile", "flat", "open", "blep", "none"},
                  "Mouth style: w (classic :3 cat), smile (curved U), flat (deadpan straight), open (tiny "
                  "o), blep (:3 with cute pink tongue), none (hidden)");
  p["mouthScale"] = number_range(0.55, 1.7, "Mouth size/width multiplier (default 1.0)");
  p["mouthOffsetY"] = number_range(-1.0, 1.0, "Vertical mouth placement (-1.0 higher .. +1.0 lower)");
  p["whiskerLength"] = number_range(0.0, 1.6,
                                    "Whisker length multiplier (0.0 hides whiskers for dogs/bears/anime .. 1.60 long "
                                    "whiskers)");
  p["eyebrowStyle"] = string_enum({"none", "soft", "thick", "angry", "worried"},
                                  "Eyebrow style: none, soft (thin arch), thick (Shiba dot brows), angry (fierce), "
                                  "worried (droopy inner)");
  p["blushAlways"] = described("boolean", "Keep soft rosy cheek blush permanently visible even when not being petted");
  p["blushScale"] = number_range(0.5, 1.6, "Cheek blush size multiplier (default 1.0)");
  p["bodyChubbiness"] = number_range(0.8, 1.25, "Torso chubbiness multiplier (default 1.0)");

  Value spot_props = Value::object();
  spot_props["part"] = string_enum({"head", "body", "leftArm", "rightArm"});
  for (const char* n : {"x", "y", "rx", "ry", "rotation", "opacity"}) spot_props[n] = typed("number");
  spot_props["color"] = typed("string");
  p["spots"] = described("array",
                         "Custom pet markings/spots (up to 16 in 3D, unlimited in 2D). rx/ry are in 2D canvas px "
                         "(recommended 6..42).");
  p["spots"]["items"] = object_schema(std::move(spot_props), {"part", "x", "y", "rx", "ry", "color"});
  return p;
}

namespace {

Value build_catalogue() {
  Value tools = Value::array();
  tools.push_back(tool("list_cats",
                       "List all available Mewrix desktop pet skins (built-in and custom pets) and show which pet is "
                       "currently active on screen.",
                       no_arguments()));
  tools.push_back(tool("get_cat_schema",
                       "Get the full CatSkinConfig JSON schema including faceShape, earShape (incl. folded/floppy), "
                       "full eye/pupil/heterochromia/nose/mouth/eyebrow/whisker/blush sculpting, spots[], and Tiger / "
                       "Tibetan Fox / Scottish Fold / Shiba Inu examples.",
                       no_arguments()));
  {
    Value props = Value::object();
    props["cat"] = object_schema(cat_input_schema(), {"id"});
    props["activate"] = Value{{"type", "boolean"},
                              {"default", true},
                              {"description", "Immediately switch the live desktop pet to this skin (default: true)."}};
    props["merge"] = Value{{"type", "boolean"},
                           {"default", false},
                           {"description",
                            "When true and a cat with this ID already exists, merge only the provided fields onto it "
                            "instead of replacing all fields."}};
    tools.push_back(tool("upsert_cat",
                         "Create a new custom cat/animal or update an existing one (coat colors, pattern, faceShape, "
                         "jawSquareness, earShape/earSpacing/earTilt, "
                         "eyeScale/eyeAspect/eyeSpacing/eyeOffsetY/eyeTilt/eyeSquint, pupilShape/pupilScale, "
                         "heterochromia rightEyeColorTop/Bottom, "
                         "noseShape/mouthShape/eyebrowStyle/whiskerLength/blushAlways, tail, accent color, spots[]). "
                         "Hot-reloads live in both 2D & 3D! Set merge: true to patch only supplied fields.",
                         object_schema(std::move(props), {"cat"})));
  }
  {
    Value props = Value::object();
    props["id"] = described("string", "Existing cat ID to modify");
    props["patch"] = object_schema(cat_input_schema(), {});
    props["patch"]["description"] = "Subset of CatSkinConfig fields to update";
    props["activate"] = Value{{"type", "boolean"},
                              {"default", true},
                              {"description", "Immediately switch to this cat after patching (default: true)."}};
    tools.push_back(
        tool("patch_cat",
             "Partially update an existing cat/animal by ID (only send fields you want to change; keeps all "
             "other colors, contour settings, and spots intact).",
             object_schema(std::move(props), {"id", "patch"})));
  }
  tools.push_back(tool("switch_cat",
                       "Switch the active pet displayed on the user's desktop by ID (e.g. 'black', 'ragdoll', "
                       "'nerimo', or any custom ID).",
                       object_schema(Value{{"id", described("string", "Cat ID to activate")}}, {"id"})));
  tools.push_back(tool("delete_cat", "Delete a custom cat skin (or reset a customized built-in cat back to default).",
                       object_schema(Value{{"id", described("string", "Custom cat ID to delete")}}, {"id"})));
  tools.push_back(tool("get_settings",
                       "Read current Mewrix desktop pet settings (active pet, 3D/2D mode, scale, bubbles, purr sound, "
                       "typing sound, always-on-top, click-through lock, fpsCap, language, privacy guard, OBS, Live "
                       "Capture window, MCP).",
                       no_arguments()));
  tools.push_back(tool("update_settings", "Update Mewrix desktop pet settings live across Windows, macOS, and Linux.",
                       object_schema(update_settings_properties(), {})));
  {
    Value props = Value::object();
    props["status"] = string_enum({"working", "thinking", "waiting", "done", "error", "idle"},
                                  "working = cat auto-types code; thinking = curious head tilt; waiting = awaits user "
                                  "approval; done = happy completion alert; error = grumpy alert; idle = clear status");
    props["text"] = described("string",
                              "Short status text shown in the floating pill bubble (<=72 chars), e.g. '正在修复登录 "
                              "Bug…' or '构建通过！'");
    props["source"] = described("string",
                                "Optional agent badge name, e.g. '豆包工作版', 'WorkBuddy', 'DeepSeek', 'Codex', "
                                "'千问', 'Antigravity', 'Claude'");
    props["autoType"] = described("boolean",
                                  "Whether the cat should virtually type on its keyboard (defaults to true for "
                                  "'working').");
    props["sound"] =
        described("boolean", "Play a gentle chime if sound is enabled (defaults to true for done/waiting/error).");
    props["ttlMs"] = Value{{"type", "integer"},
                           {"minimum", 1000},
                           {"maximum", 300000},
                           {"description", "Auto-clear timeout in milliseconds."}};
    tools.push_back(tool("set_agent_status",
                         "Drive Mewrix as an AI Coding Companion: show a floating status bubble above the cat, "
                         "optionally animate the cat typing code automatically while working, and celebrate or alert "
                         "when done / waiting / errored.",
                         object_schema(std::move(props), {"status"})));
  }
  {
    Value props = Value::object();
    props["action"] = string_enum({"happy", "pet", "angry", "curious", "sleep", "wake", "tail_pat"},
                                  "Expression or animation to play immediately.");
    props["text"] = described("string", "Optional floating bubble message to show with the action.");
    props["source"] = described("string", "Optional agent badge name.");
    props["sound"] = described("boolean", "Play a gentle sound if enabled.");
    props["ttlMs"] = Value{{"type", "integer"}, {"minimum", 1000}, {"maximum", 60000}};
    tools.push_back(tool("trigger_action",
                         "Trigger a live pet expression/animation and optional speech bubble on the running desktop "
                         "cat (and OBS stream).",
                         object_schema(std::move(props), {"action"})));
  }
  return tools;
}

}  // namespace

// The catalogue never changes while the program runs: built once, on first use.
const json::Value& list_mcp_tools() {
  static const Value catalogue = build_catalogue();
  return catalogue;
}

}  // namespace mewrix::mcp
