// The settings record: reading, the three written forms, sanitisers, load and save.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "platform/fake/fake.h"
#include "state/app_state.h"
#include "state/paths.h"
#include "state/settings.h"
#include "test_support.h"
#include "util/fs.h"

using namespace mewrix;
using namespace mewrix::state;
namespace stdfs = std::filesystem;

namespace {

const char* kDefaultPretty = R"({
  "x": null,
  "y": null,
  "scale": 1.0,
  "opacity": 1.0,
  "alwaysOnTop": true,
  "clickThroughLocked": false,
  "showKeyBubbles": true,
  "soundEnabled": true,
  "typingSoundEnabled": false,
  "autostart": false,
  "catBreed": "black",
  "mcpEnabled": true,
  "mcpPort": 27420,
  "keyboardLayout": "65",
  "keyboardOrientation": "cat",
  "privacyPasswordGuard": true,
  "tailKeyMode": "smart",
  "tailKeyIds": [
    "enter",
    "space",
    "bs",
    "esc"
  ],
  "obsEnabled": false,
  "obsPort": 27421,
  "obsHidePet": false,
  "liveCaptureEnabled": false,
  "liveChromaColor": "blue",
  "liveHidePet": false,
  "renderMode": "3d",
  "collarColor": "none",
  "headphoneMode": "off",
  "fpsCap": 0,
  "language": "auto"
})";

const std::string kRequiredOnly =
    R"("scale":1,"alwaysOnTop":true,"clickThroughLocked":false,"showKeyBubbles":true,"soundEnabled":true,"autostart":false)";

std::string with_required(const std::string& extra) {
  return "{" + kRequiredOnly + (extra.empty() ? "" : "," + extra) + "}";
}

// A data folder of its own for each test.
struct DataDir {
  test::TempDir dir;
  test::ScopedEnv env{"XDG_CONFIG_HOME", dir.path().string()};
  stdfs::path file() const { return dir.path() / "mewrix-cat-pet" / "settings.json"; }
  void write(const std::string& text) const {
    stdfs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::string read() const { return *fs::read_file(file()); }
  // The copies kept aside in `folder` (the data folder by default).
  std::vector<stdfs::path> kept_aside(std::optional<stdfs::path> folder = std::nullopt) const {
    std::vector<stdfs::path> out;
    for (auto& e : stdfs::directory_iterator(folder.value_or(file().parent_path())))
      if (e.path().filename().string().rfind("settings.json.broken-", 0) == 0) out.push_back(e.path());
    return out;
  }
};

}  // namespace

TEST(SettingsRecord, DefaultRecordWritesTheKnownPrettyText) {
  EXPECT_EQ(serialize_app_settings_pretty(default_app_settings()), kDefaultPretty);
  EXPECT_EQ(serialize_app_settings(default_app_settings()).substr(0, 31), R"({"x":null,"y":null,"scale":1.0,)");
}

TEST(SettingsRecord, FieldIndexFollowsDeclarationOrder) {
  const char* keys[] = {"x",
                        "y",
                        "windowsDisplayId",
                        "scale",
                        "opacity",
                        "alwaysOnTop",
                        "clickThroughLocked",
                        "showKeyBubbles",
                        "soundEnabled",
                        "typingSoundEnabled",
                        "autostart",
                        "catBreed",
                        "mcpEnabled",
                        "mcpPort",
                        "keyboardLayout",
                        "keyboardOrientation",
                        "privacyPasswordGuard",
                        "tailKeyMode",
                        "tailKeyIds",
                        "obsEnabled",
                        "obsPort",
                        "obsHidePet",
                        "liveCaptureEnabled",
                        "liveChromaColor",
                        "liveHidePet",
                        "renderMode",
                        "collarColor",
                        "headphoneMode",
                        "fpsCap",
                        "language"};
  static_assert(std::size(keys) == kAppSettingsFieldCount);
  for (std::size_t i = 0; i < kAppSettingsFieldCount; ++i) {
    EXPECT_EQ(app_settings_field_name(i), keys[i]);
    EXPECT_EQ(app_settings_field_index(keys[i]), i);
  }
  EXPECT_EQ(app_settings_field_index("Scale"), kAppSettingsFieldCount);
}

TEST(SettingsRecord, RequiredKeysAloneReadAsTheDefaultRecord) {
  auto r = parse_app_settings(with_required(""));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(serialize_app_settings_pretty(*r), kDefaultPretty);
}

TEST(SettingsRecord, ReadErrors) {
  struct Case {
    std::string text;
    std::string error;  // prefix
  } cases[] = {
      {R"({"scale":1,"alwaysOnTop":true,"clickThroughLocked":false,"showKeyBubbles":true,"soundEnabled":true})",
       "missing field `autostart`"},
      {R"({"alwaysOnTop":true})", "missing field `scale`"},
      {with_required(R"("scale":2)"), "duplicate field `scale`"},
      {with_required(R"("mcpPort":null)"), "invalid type: null, expected u16"},
      {with_required(R"("fpsCap":30.0)"), "invalid type: floating point `30.0`, expected u16"},
      {with_required(R"("obsPort":70000)"), "invalid value: integer `70000`, expected u16"},
      {with_required(R"("mcpPort":-1)"), "invalid value: integer `-1`, expected u16"},
      {with_required(R"("x":12.5)"), "invalid type: floating point `12.5`, expected i32"},
      {with_required(R"("x":2147483648)"), "invalid value: integer `2147483648`, expected i32"},
      {with_required(R"("catBreed":null)"), "invalid type: null, expected a string"},
      {with_required(R"("tailKeyIds":["a",1])"), "invalid type: integer `1`, expected a string"},
      {with_required(R"("tailKeyIds":null)"), "invalid type: null, expected a sequence"},
      {with_required(R"("soundEnabled":1)"), "duplicate field `soundEnabled`"},
      {R"({"scale":"1","alwaysOnTop":true})", "invalid type: string \"1\", expected f64"},
      {"[1]", "invalid type: sequence, expected struct AppSettings"},
      {"\xEF\xBB\xBF" + with_required(""), "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto r = parse_app_settings(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << c.text << "\n -> " << r.error();
  }
}

TEST(SettingsRecord, AcceptedValues) {
  auto r = parse_app_settings(with_required(
      R"("x":null,"y":-20,"unknown":{"deep":[1,{"a":null}]},"windowsDisplayId":null,"catBreed":"  Tabby ","opacity":55,"keyboardLayout":" 108 ")"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->x.has_value());
  EXPECT_EQ(r->y, -20);
  EXPECT_FALSE(r->windowsDisplayId.has_value());
  EXPECT_EQ(r->catBreed, "  Tabby ");  // the reader does not sanitise
  EXPECT_EQ(r->opacity, 55.0);
  EXPECT_EQ(r->keyboardLayout, " 108 ");
}

TEST(SettingsRecord, WrittenFormsAgreeOnNullsAndOmissions) {
  AppSettings s;
  s.x = 10;
  EXPECT_EQ(serialize_app_settings(s).find("windowsDisplayId"), std::string::npos);
  EXPECT_EQ(serialize_app_settings_pretty(s).find("windowsDisplayId"), std::string::npos);
  auto map = app_settings_to_value(s);
  EXPECT_FALSE(map.contains("windowsDisplayId"));
  EXPECT_TRUE(map["y"].is_null());
  std::string text = json::dump(map);
  EXPECT_EQ(text.rfind(R"({"alwaysOnTop":true,"autostart":false,"catBreed":"black",)", 0), 0u) << text;
  EXPECT_NE(text.find(R"("x":10,"y":null})"), std::string::npos) << text;
  s.windowsDisplayId = "\\\\.\\DISPLAY2";
  s.scale = 0.85;
  auto back = parse_app_settings(serialize_app_settings_pretty(s));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(serialize_app_settings(*back), serialize_app_settings(s));
  EXPECT_NE(serialize_app_settings(s).find(R"("windowsDisplayId":"\\\\.\\DISPLAY2","scale":0.85)"), std::string::npos);
}

TEST(SettingsSanitisers, TextRules) {
  struct Case {
    std::string (*fn)(std::string_view);
    const char* in;
    const char* out;
  } cases[] = {
      {sanitize_render_mode, " 2D ", "2d"},
      {sanitize_render_mode, "3d", "3d"},
      {sanitize_render_mode, "webgl", "3d"},
      {sanitize_collar_color, "purple", "none"},
      {sanitize_collar_color, "PINK", "pink"},
      {sanitize_headphone_mode, "ON", "on"},
      {sanitize_headphone_mode, "auto ", "auto"},
      {sanitize_headphone_mode, "yes", "off"},
      {sanitize_keyboard_layout, " 108 ", "108"},
      {sanitize_keyboard_layout, "104", "65"},
      {sanitize_keyboard_orientation, "Viewer", "cat"},
      {sanitize_keyboard_orientation, "viewer", "viewer"},
      {sanitize_tail_key_mode, "Custom", "custom"},
      {sanitize_tail_key_mode, "", "smart"},
      {sanitize_live_chroma_color, "MAGENTA", "magenta"},
      {sanitize_live_chroma_color, "red", "blue"},
      {sanitize_language, " AUTO ", "auto"},
      {sanitize_language, "", "auto"},
      {sanitize_language, "ja", "ja-JP"},
      {sanitize_language, "zh_HK", "zh-TW"},
      {sanitize_language, "French", "en-US"},
      {sanitize_language, "zh-Hant-TW", "zh-TW"},
      {sanitize_language, "zh_CN.UTF-8", "zh-CN"},
      {sanitize_language, "ko_KR@euro", "ko-KR"},
      {sanitize_language, "\xE3\x80\x80ja-JP", "ja-JP"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
}

TEST(SettingsSanitisers, TailKeyIds) {
  std::vector<std::string> in = {"Enter", "  page down  ", "enter",
                                 "a-b",   "\xC3\xA9",      "abcdefghijklmnopqrstuvwxyzabcd"};
  EXPECT_EQ(sanitize_tail_key_ids(in),
            (std::vector<std::string>{"enter", "pagedown", "ab", "abcdefghijklmnopqrstuvwx"}));
  EXPECT_TRUE(sanitize_tail_key_ids({}).empty());
  std::vector<std::string> many;
  for (int i = 0; i < 500; ++i) many.push_back("k" + std::to_string(i));
  auto kept = sanitize_tail_key_ids(many);
  ASSERT_EQ(kept.size(), 120u);
  EXPECT_EQ(kept.back(), "k119");
  EXPECT_EQ(collect_string_array(json::Value::parse(R"(["a",1,null,"b",["c"]])")),
            (std::vector<std::string>{"a", "b"}));
}

TEST(SettingsSanitisers, NumericRules) {
  struct Case {
    double in, out;
  } opacity[] = {{55, 0.55}, {10, 0.2},  {5, 1.0},   {0, 0.2},        {100, 1.0},
                 {0.1, 0.2}, {0.5, 0.5}, {NAN, 1.0}, {INFINITY, 1.0}, {101, 1.0}};
  for (auto c : opacity) EXPECT_DOUBLE_EQ(apply_opacity_rule(c.in), c.out) << c.in;
  EXPECT_EQ(apply_scale_rule(3), 1.5);
  EXPECT_EQ(apply_scale_rule(0.05), 0.2);
  EXPECT_EQ(apply_scale_rule(NAN), 1.0);
  EXPECT_EQ(apply_fps_cap_rule(45), 0);
  EXPECT_EQ(apply_fps_cap_rule(30), 30);
  EXPECT_EQ(apply_fps_cap_rule(60), 60);
}

// A file that cannot be read whole is never lost and never silently ignored: it
// is kept aside, and the file then holds the record in force, so the next reader
// (the desktop, --mcp or a save) sees one record.
// Files the loader does not accept.
const std::string kDamagedTexts[] = {
    "",
    "\xEF\xBB\xBF" + with_required(""),
    with_required(R"("scale":1)"),
    with_required(R"("mcpPort":"x")"),
    // a hand-written file with a few keys, one required key missing
    R"({"scale":1,"alwaysOnTop":true,"clickThroughLocked":false,"showKeyBubbles":true,"soundEnabled":true})",
    R"({"mcpEnabled":false,"mcpPort":3000,"language":"ja-JP"})",
    "{\"scale\":1,\xFF}",
    "not json",
};

TEST(SettingsLoad, DamagedFilesAreKeptAsideAndReplacedByTheRecordInForce) {
  for (const auto& text : kDamagedTexts) {
    DataDir d;
    d.write(text);
    AppSettings s = load_settings();
    EXPECT_EQ(serialize_app_settings_pretty(s), kDefaultPretty) << text;
    auto kept = d.kept_aside();
    ASSERT_EQ(kept.size(), 1u) << text;
    EXPECT_EQ(*fs::read_file(kept[0]), text);
    EXPECT_EQ(d.read(), kDefaultPretty) << text;
    EXPECT_TRUE(take_kept_aside_notice().has_value());
    EXPECT_FALSE(take_kept_aside_notice().has_value());  // said once
  }
  // The running program keeps its live record and writes it in the damaged file's place.
  DataDir d;
  d.write("{oops");
  AppSettings live;
  live.mcpEnabled = false;
  live.catBreed = "tabby";
  SettingsRead read = read_settings([&] { return live; });
  ASSERT_TRUE(read.kept_aside.has_value());
  EXPECT_FALSE(read.problem.empty());
  EXPECT_EQ(serialize_app_settings(read.record), serialize_app_settings(live));
  EXPECT_FALSE(load_settings().mcpEnabled);  // what --mcp reads next
  EXPECT_EQ(d.kept_aside().size(), 1u);
  (void)take_kept_aside_notice();
  // A missing file is the defaults, and nothing is written.
  DataDir none;
  EXPECT_FALSE(read_settings(default_app_settings).kept_aside.has_value());
  EXPECT_FALSE(stdfs::exists(none.file().parent_path()));
}

// A reader that only reads (--hook, the --mcp checks) leaves a damaged file as it
// is, for the running program or the next writer to repair with the settings in
// force, and uses the defaults meanwhile.
TEST(SettingsLoad, ReadersThatOnlyReadLeaveADamagedFileAsItIs) {
  for (const auto& text : kDamagedTexts) {
    DataDir d;
    d.write(text);
    EXPECT_EQ(serialize_app_settings_pretty(read_settings_without_repair()), kDefaultPretty) << text;
    EXPECT_EQ(d.read(), text);
    EXPECT_TRUE(d.kept_aside().empty()) << text;
    EXPECT_FALSE(take_kept_aside_notice().has_value());
  }
  // A good file reads as the repairing reader reads it; a missing one is the
  // defaults, and no folder is made.
  DataDir d;
  d.write(with_required(R"("catBreed":"tabby","mcpPort":3000)"));
  EXPECT_EQ(serialize_app_settings(read_settings_without_repair()), serialize_app_settings(load_settings()));
  EXPECT_EQ(read_settings_without_repair().mcpPort, 3000);
  DataDir none;
  EXPECT_EQ(serialize_app_settings_pretty(read_settings_without_repair()), kDefaultPretty);
  EXPECT_FALSE(stdfs::exists(none.file().parent_path()));
}

TEST(SettingsLoad, NormalisesWhatTheLoaderOwnsAndKeepsTheRest) {
  DataDir d;
  d.write(
      R"({"alwaysOnTop":true,"clickThroughLocked":false,"showKeyBubbles":true,"soundEnabled":true,"autostart":false,"scale":3,"opacity":55,"fpsCap":45,"renderMode":" 2D ","collarColor":"purple","headphoneMode":"ON","keyboardLayout":" 108 ","language":"zh_HK","catBreed":"no-such-pet","mcpPort":0,"tailKeyMode":"EDGE","tailKeyIds":["Enter","enter","a-b"]})");
  AppSettings s = load_settings();
  EXPECT_EQ(s.scale, 1.5);
  EXPECT_DOUBLE_EQ(s.opacity, 0.55);
  EXPECT_EQ(s.fpsCap, 0);
  EXPECT_EQ(s.renderMode, "2d");
  EXPECT_EQ(s.collarColor, "none");
  EXPECT_EQ(s.headphoneMode, "on");
  EXPECT_EQ(s.keyboardLayout, " 108 ");
  EXPECT_EQ(s.language, "zh-TW");
  EXPECT_EQ(s.catBreed, "no-such-pet");
  EXPECT_EQ(s.mcpPort, 0);
  EXPECT_EQ(s.tailKeyMode, "edge");
  EXPECT_EQ(s.tailKeyIds, (std::vector<std::string>{"enter", "ab"}));
}

TEST(SettingsSave, CreatesFolderCountsSavesAndEndsWithBrace) {
  DataDir d;
  std::uint64_t before = settings_save_counter();
  AppSettings s;
  s.catBreed = "tabby";
  ASSERT_TRUE(save_settings(s).ok());
  ASSERT_TRUE(save_settings(s).ok());
  EXPECT_EQ(settings_save_counter(), before + 2);
  std::string text = d.read();
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(load_settings().catBreed, "tabby");
  for (auto& e : stdfs::directory_iterator(d.file().parent_path()))
    EXPECT_TRUE(e.path().extension() == ".json" || e.path().extension() == ".lock") << e.path();
}

TEST(SettingsSave, WithoutAHomeVariableTheFolderIsTheUsersNotTheCurrentOne) {
  // Nothing is saved: the folder is the user's real one.
  const struct passwd* pw = ::getpwuid(::geteuid());
  ASSERT_TRUE(pw && pw->pw_dir);
  test::TempDir dir;
  test::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  test::ScopedEnv home("HOME", std::nullopt);
  auto old = stdfs::current_path();
  stdfs::current_path(dir.path());
  const stdfs::path path = settings_path();
  stdfs::current_path(old);
  EXPECT_EQ(path, stdfs::path(pw->pw_dir) / ".config" / "mewrix-cat-pet" / "settings.json");
}

TEST(SettingsSave, NonFiniteFloatsAreNeverWrittenAsNull) {
  DataDir d;
  AppSettings s;
  s.scale = NAN;
  s.opacity = INFINITY;
  s.catBreed = "kept";
  ASSERT_TRUE(save_settings(s).ok());
  EXPECT_EQ(d.read().find("null,\n  \"opacity\""), std::string::npos);
  AppSettings back = load_settings();
  EXPECT_EQ(back.catBreed, "kept");  // the file still loads: nothing was reset
  EXPECT_EQ(back.scale, 1.0);
  EXPECT_EQ(back.opacity, 1.0);
}

TEST(SettingsSave, BrokenFileIsMovedAsideBeforeTheFirstWrite) {
  DataDir d;
  const std::string broken = with_required(R"("catBreed":"mine",)");  // trailing comma
  d.write(broken);
  ASSERT_TRUE(save_settings(default_app_settings()).ok());
  int found = 0;
  for (auto& e : stdfs::directory_iterator(d.file().parent_path())) {
    if (e.path().filename().string().rfind("settings.json.broken-", 0) == 0) {
      ++found;
      EXPECT_EQ(*fs::read_file(e.path()), broken);
    }
  }
  EXPECT_EQ(found, 1);
  // A good file is simply replaced.
  ASSERT_TRUE(save_settings(default_app_settings()).ok());
  found = 0;
  for (auto& e : stdfs::directory_iterator(d.file().parent_path()))
    found += e.path().filename().string().find("broken") != std::string::npos;
  EXPECT_EQ(found, 1);
}

TEST(SettingsSave, ReadOnlyFolderReportsTheErrorAndKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  DataDir d;
  d.write(with_required(""));
  ::chmod(d.file().parent_path().c_str(), 0500);
  auto st = save_settings(default_app_settings());
  ::chmod(d.file().parent_path().c_str(), 0700);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(d.read(), with_required(""));
}

TEST(SettingsSave, FailedMoveIsReportedAndLeavesNoTemporaryFile) {
  DataDir d;
  // A folder where the file should be makes the final move fail, even for root.
  stdfs::create_directories(d.file() / "blocker");
  auto st = save_settings(default_app_settings());
  EXPECT_FALSE(st.ok());
  for (auto& e : stdfs::directory_iterator(d.file().parent_path()))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(SettingsSave, RacingFileWritersLoseNoUpdate) {
  DataDir d;
  ASSERT_TRUE(save_settings(default_app_settings()).ok());
  // Two processes, each with threads, each bumping `mcpPort` by one per change.
  constexpr int kProcs = 2, kThreads = 3, kEach = 15;
  auto work = [] {
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
      ts.emplace_back([] {
        for (int i = 0; i < kEach; ++i)
          (void)modify_settings_file([](AppSettings& s) {
            s.mcpPort = static_cast<std::uint16_t>(s.mcpPort + 1);
            return true;
          });
      });
    for (auto& t : ts) t.join();
  };
  AppSettings start = load_settings();
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = ::fork();
    if (pid == 0) {
      work();
      std::_Exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t k : kids) ::waitpid(k, nullptr, 0);
  auto text = d.read();
  ASSERT_TRUE(parse_app_settings(text).ok()) << text;  // never torn
  EXPECT_EQ(load_settings().mcpPort, start.mcpPort + kProcs * kThreads * kEach);
}

TEST(SettingsBroadcast, EmitsTheCompactRecord) {
  fake::FakeShell shell;
  std::string heard;
  shell.listen("mewrix-settings", [&](const std::string& p) { heard = p; });
  AppSettings s;
  s.language = "ja-JP";
  ASSERT_TRUE(emit_settings(shell, s).ok());
  auto ev = shell.events_named("mewrix-settings");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].payload, serialize_app_settings(s));
  EXPECT_EQ(heard, ev[0].payload);
}

TEST(AppStateCells, StartValues) {
  AppSettings s;
  s.mcpEnabled = false;
  auto st = make_app_state(s);
  EXPECT_EQ(st->peek_edge->get(), "none");
  EXPECT_EQ(st->peek_preview_edge->get(), "none");
  EXPECT_FALSE(st->tail_picker_bounds->get().has_value());
  EXPECT_EQ(st->menu_generation->load(), 0u);
  EXPECT_FALSE(st->mcp_enabled->load());
  EXPECT_GE(std::chrono::steady_clock::now() - st->last_menu_toggle->get(), std::chrono::seconds(10));
}

TEST(Locale, ResolveFallsBackToTheEnvironment) {
  test::ScopedEnv all("LC_ALL", std::nullopt);
  test::ScopedEnv msgs("LC_MESSAGES", "C");
  test::ScopedEnv lang("LANG", "ko_KR.UTF-8");
  EXPECT_EQ(resolve_locale("auto"), "ko-KR");
  EXPECT_EQ(resolve_locale(""), "ko-KR");
  EXPECT_EQ(resolve_locale("ja-JP"), "ja-JP");
  for (const char* none : {"POSIX", "posix", "c", "   "}) {
    test::ScopedEnv lang2("LANG", std::string(none));
    EXPECT_EQ(resolve_locale("auto"), "en-US") << none;
  }
  test::ScopedEnv msgs2("LC_MESSAGES", " ja_JP.UTF-8");
  EXPECT_EQ(resolve_locale(" Auto "), "ja-JP");
}

// A save through a link (a dotfile manager's) replaces the file the link points
// at and keeps the link; so does keeping a damaged target aside.
TEST(SettingsSave, ThroughASymbolicLinkTheTargetIsReplaced) {
  DataDir d;
  test::TempDir dotfiles;
  const stdfs::path target = dotfiles.path() / "settings.json";
  std::ofstream(target) << with_required(R"("catBreed":"tabby")");
  stdfs::create_directories(d.file().parent_path());
  stdfs::create_symlink(stdfs::relative(target, d.file().parent_path()), d.file());
  EXPECT_EQ(load_settings().catBreed, "tabby");
  AppSettings s = load_settings();
  s.catBreed = "ragdoll";
  ASSERT_TRUE(save_settings(s).ok());
  EXPECT_TRUE(stdfs::is_symlink(d.file()));
  EXPECT_EQ(parse_app_settings(*fs::read_file(target))->catBreed, "ragdoll");
  EXPECT_EQ(load_settings().catBreed, "ragdoll");
  std::ofstream(target) << "{broken";
  EXPECT_EQ(load_settings().catBreed, "black");
  EXPECT_TRUE(stdfs::is_symlink(d.file()));
  EXPECT_EQ(d.kept_aside(dotfiles.path()).size(), 1u);
  EXPECT_TRUE(parse_app_settings(*fs::read_file(target)).ok());
  (void)take_kept_aside_notice();
  for (auto& e : stdfs::directory_iterator(dotfiles.path())) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// The one settings writer: a save that fails leaves the live record as it was and
// returns the error; a declined change saves nothing.
TEST(SettingsWriter, TheLiveRecordChangesOnlyWithTheFile) {
  DataDir d;
  auto st = make_app_state(default_app_settings());
  auto ok = change_settings(*st, [](AppSettings& s) {
    s.catBreed = "tabby";
    return true;
  });
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->catBreed, "tabby");
  EXPECT_EQ(st->settings->get().catBreed, "tabby");
  EXPECT_EQ(load_settings().catBreed, "tabby");

  const std::uint64_t before = settings_save_counter();
  auto declined = change_settings(*st, [](AppSettings& s) {
    s.catBreed = "nobody";
    return false;
  });
  ASSERT_TRUE(declined.ok());
  EXPECT_EQ(declined->catBreed, "tabby");
  EXPECT_EQ(settings_save_counter(), before);

  // A folder where the file should be makes every save fail, even for root.
  stdfs::remove(d.file());
  stdfs::create_directories(d.file() / "blocker");
  auto failed = change_settings(*st, [](AppSettings& s) {
    s.catBreed = "ragdoll";
    return true;
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("rename"), std::string::npos) << failed.error();
  EXPECT_EQ(st->settings->get().catBreed, "tabby");
  tell_failed_save(*st, failed);
  auto notices = st->notices->take();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], settings_save_failed_text(failed.error()));
  EXPECT_TRUE(st->notices->take().empty());
}
