#include "input/game.h"

#include <algorithm>

#include "input/flags.h"
#include "util/json.h"
#include "util/utf8.h"

namespace mewrix::input {

// The tables stay packed, many entries a line.
// clang-format off
const std::array<KnownGame, 103> KNOWN_GAMES = {{
    {"league of legends.exe", "League of Legends"}, {"valorant-win64-shipping.exe", "VALORANT"},
    {"cs2.exe", "Counter-Strike 2"}, {"csgo.exe", "CS:GO"}, {"dota2.exe", "Dota 2"}, {"r5apex.exe", "Apex Legends"},
    {"r5apex_dx12.exe", "Apex Legends"}, {"tslgame.exe", "PUBG"}, {"overwatch.exe", "Overwatch"},
    {"narakabladepoint.exe", "Naraka: Bladepoint"}, {"deltaforceclient-win64-shipping.exe", "Delta Force"},
    {"df_client.exe", "Delta Force"}, {"crossfire.exe", "CrossFire"}, {"crossfire_x64.exe", "CrossFire"},
    {"dnf.exe", "DNF"}, {"rainbowsix.exe", "Rainbow Six Siege"}, {"rainbowsix_vulkan.exe", "Rainbow Six Siege"},
    {"rainbowsix_be.exe", "Rainbow Six Siege"}, {"fortniteclient-win64-shipping.exe", "Fortnite"},
    {"cod.exe", "Call of Duty"}, {"bf2042.exe", "Battlefield 2042"}, {"deadlock.exe", "Deadlock"},
    {"discovery.exe", "THE FINALS"}, {"escapefromtarkov.exe", "Escape from Tarkov"},
    {"worldoftanks.exe", "World of Tanks"}, {"aces.exe", "War Thunder"}, {"marvel-win64-shipping.exe", "Marvel Rivals"},
    {"genshinimpact.exe", "Genshin Impact"}, {"yuanshen.exe", "原神"}, {"starrail.exe", "崩坏：星穹铁道"},
    {"zenlesszonezero.exe", "绝区零"}, {"honkai3rd.exe", "崩坏3"}, {"bh3.exe", "崩坏3"},
    {"client-win64-shipping.exe", "鸣潮"}, {"b1-win64-shipping.exe", "黑神话：悟空"}, {"eldenring.exe", "Elden Ring"},
    {"sekiro.exe", "Sekiro"}, {"darksoulsiii.exe", "Dark Souls III"}, {"cyberpunk2077.exe", "Cyberpunk 2077"},
    {"gta5.exe", "GTA V"}, {"gta5_enhanced.exe", "GTA V"}, {"rdr2.exe", "Red Dead Redemption 2"},
    {"witcher3.exe", "The Witcher 3"}, {"bg3.exe", "Baldur's Gate 3"}, {"bg3_dx11.exe", "Baldur's Gate 3"},
    {"monsterhunterwilds.exe", "Monster Hunter Wilds"}, {"monsterhunterworld.exe", "Monster Hunter: World"},
    {"monsterhunterrise.exe", "Monster Hunter Rise"}, {"palworld-win64-shipping.exe", "Palworld"},
    {"helldivers2.exe", "Helldivers 2"}, {"wow.exe", "World of Warcraft"}, {"wowclassic.exe", "WoW Classic"},
    {"ffxiv_dx11.exe", "Final Fantasy XIV"}, {"diablo iv.exe", "Diablo IV"}, {"pathofexile.exe", "Path of Exile"},
    {"pathofexile2.exe", "Path of Exile 2"}, {"pathofexilesteam.exe", "Path of Exile"}, {"lostark.exe", "Lost Ark"},
    {"jx3client.exe", "剑网3"}, {"jx3clientx64.exe", "剑网3"}, {"nsh.exe", "逆水寒"}, {"hearthstone.exe", "Hearthstone"},
    {"nikke.exe", "NIKKE"}, {"identityv.exe", "第五人格"}, {"yys.exe", "阴阳师"}, {"minecraft.windows.exe", "Minecraft"},
    {"robloxplayerbeta.exe", "Roblox"}, {"osu!.exe", "osu!"}, {"terraria.exe", "Terraria"},
    {"stardew valley.exe", "Stardew Valley"}, {"hollow_knight.exe", "Hollow Knight"}, {"celeste.exe", "Celeste"},
    {"hades.exe", "Hades"}, {"hades2.exe", "Hades II"}, {"balatro.exe", "Balatro"}, {"among us.exe", "Among Us"},
    {"lethal company.exe", "Lethal Company"}, {"partyanimals.exe", "Party Animals"}, {"factorio.exe", "Factorio"},
    {"rimworldwin64.exe", "RimWorld"}, {"civilizationvi.exe", "Civilization VI"},
    {"civilizationvii.exe", "Civilization VII"}, {"eurotrucks2.exe", "Euro Truck Simulator 2"},
    {"forzahorizon5.exe", "Forza Horizon 5"}, {"fc24.exe", "EA SPORTS FC 24"}, {"fc25.exe", "EA SPORTS FC 25"},
    {"nba2k25.exe", "NBA 2K25"}, {"splitfiction.exe", "Split Fiction"}, {"ittakestwo.exe", "It Takes Two"},
    {"dontstarve_steam_x64.exe", "Don't Starve Together"}, {"human.exe", "Human: Fall Flat"},
    {"fallguys_client_game.exe", "Fall Guys"}, {"rocketleague.exe", "Rocket League"},
    {"deadbydaylight-win64-shipping.exe", "Dead by Daylight"}, {"phasmophobia.exe", "Phasmophobia"},
    {"rustclient.exe", "Rust"}, {"valheim.exe", "Valheim"}, {"subnautica.exe", "Subnautica"},
    {"left4dead2.exe", "Left 4 Dead 2"}, {"hl2.exe", "Half-Life 2"}, {"tf_win64.exe", "Team Fortress 2"},
    {"destiny2.exe", "Destiny 2"}, {"warframe.x64.exe", "Warframe"},
}};

const std::array<std::string_view, 81> NON_GAME_PROCESSES = {
    "mewrix.exe", "mewrix-cat-pet.exe", "explorer.exe", "searchhost.exe", "shellexperiencehost.exe",
    "startmenuexperiencehost.exe", "lockapp.exe", "applicationframehost.exe", "dwm.exe", "taskmgr.exe",
    "chrome.exe", "msedge.exe", "firefox.exe", "brave.exe", "opera.exe", "vivaldi.exe", "arc.exe", "360chrome.exe",
    "360chromex.exe", "qqbrowser.exe", "sogouexplorer.exe", "quark.exe", "vlc.exe", "potplayermini64.exe",
    "potplayermini.exe", "mpv.exe", "mpc-hc64.exe", "mpc-be64.exe", "wmplayer.exe", "bilibili.exe", "douyin.exe",
    "qiyi.exe", "iqiyi.exe", "youkumedia.exe", "qqlive.exe", "cloudmusic.exe", "qqmusic.exe", "spotify.exe",
    "powerpnt.exe", "winword.exe", "excel.exe", "wps.exe", "wpp.exe", "et.exe", "acrobat.exe", "code.exe",
    "cursor.exe", "devenv.exe", "idea64.exe", "wechat.exe", "weixin.exe", "qq.exe", "tim.exe", "dingtalk.exe",
    "feishu.exe", "lark.exe", "slack.exe", "discord.exe", "zoom.exe", "wemeetapp.exe", "obs64.exe", "obs32.exe",
    "mstsc.exe", "mstscax.exe", "windowsterminal.exe", "cmd.exe", "powershell.exe", "pwsh.exe", "steam.exe",
    "steamwebhelper.exe", "epicgameslauncher.exe", "wegame.exe", "tgp_daemon.exe", "riotclientservices.exe",
    "riotclientux.exe", "battle.net.exe", "hyp.exe", "hoyoplay.exe", "launcher.exe", "upc.exe", "eadesktop.exe",
};

// The same kinds of programs as Linux runs them: the file name of the process
// image (/proc/<pid>/exe), lower-cased. A browser or a video player shown full
// screen is no more a game here than on Windows.
namespace {
const std::string_view kNonGameProcessesLinux[] = {
    // this program
    "mewrix",
    // desktop shells, window managers, file managers, panels, launchers, lock screens
    "gnome-shell", "plasmashell", "kwin_x11", "kwin_wayland", "xfdesktop", "xfce4-panel", "xfwm4", "cinnamon",
    "muffin", "mate-panel", "marco", "budgie-panel", "budgie-wm", "lxpanel", "lxqt-panel", "nemo-desktop",
    "nautilus", "dolphin", "thunar", "nemo", "caja", "pcmanfm", "pcmanfm-qt", "krunner", "xfce4-appfinder", "rofi",
    "gnome-system-monitor", "plasma-systemmonitor", "ksysguard", "xfce4-taskmanager", "xscreensaver",
    "light-locker", "i3lock", "xsecurelock", "kscreenlocker_greet", "gnome-screensaver", "xfce4-screensaver",
    "cinnamon-screensaver", "mate-screensaver",
    // browsers
    "chrome", "chromium", "chromium-browser", "google-chrome", "msedge", "firefox", "firefox-esr", "firefox-bin",
    "firefox.real", "librewolf", "waterfox", "floorp", "zen", "palemoon", "seamonkey", "brave", "vivaldi-bin",
    "opera", "epiphany", "falkon", "konqueror", "midori",
    // video and music players, media centres
    "vlc", "mpv", "totem", "celluloid", "gnome-mpv", "smplayer", "mplayer", "haruna", "dragon", "parole",
    "kaffeine", "xine", "clapper", "mpc-qt", "kodi", "kodi.bin", "kodi-x11", "kodi-wayland", "kodi-gbm",
    "plexmediaplayer", "plex", "jellyfinmediaplayer", "stremio", "freetube", "spotify", "rhythmbox", "elisa",
    "audacious", "clementine", "strawberry", "netease-cloud-music", "qqmusic", "bilibili",
    // office suites, document and picture viewers
    "soffice.bin", "oosplash", "wps", "wpp", "et", "wpspdf", "desktopeditors", "abiword", "gnumeric", "evince",
    "papers", "okular", "atril", "xreader", "zathura", "qpdfview", "mupdf", "mupdf-gl", "mupdf-x11", "xpdf",
    "acroread", "pdfpc", "eog", "loupe", "gwenview", "ristretto", "eom", "xviewer", "shotwell", "gthumb", "feh",
    "sxiv", "nsxiv", "geeqie",
    // code editors
    "code", "code-oss", "codium", "cursor", "idea", "sublime_text", "zed-editor", "gedit", "gnome-text-editor",
    "kate", "kwrite", "mousepad", "geany", "emacs", "emacs-gtk", "emacs-lucid", "gvim", "neovide",
    // chat, mail and meetings
    "wechat", "qq", "feishu", "slack", "discord", "zoom", "wemeetapp", "teams", "teams-for-linux", "skypeforlinux",
    "telegram-desktop", "signal-desktop", "element-desktop", "thunderbird", "evolution", "pidgin", "hexchat",
    // streaming, remote desktop and virtual machines
    "obs", "remmina", "xfreerdp", "xfreerdp3", "rdesktop", "vncviewer", "xtigervncviewer", "krdc", "vinagre",
    "gnome-connections", "remote-viewer", "virt-viewer", "anydesk", "teamviewer", "rustdesk", "nxplayer.bin",
    // terminals
    "gnome-terminal-server", "kgx", "ptyxis", "konsole", "yakuake", "xfce4-terminal", "mate-terminal", "lxterminal",
    "qterminal", "tilix", "alacritty", "kitty", "wezterm-gui", "foot", "xterm", "urxvt", "terminology", "tilda",
    "sakura", "ghostty",
    // game stores and launchers
    "steam", "steamwebhelper", "heroic", "itch",
};
}  // namespace
const std::span<const std::string_view> NON_GAME_PROCESSES_LINUX = kNonGameProcessesLinux;

const std::array<std::string_view, 12> GAME_STORE_FOLDERS = {
    "\\steamapps\\common\\", "\\epic games\\", "\\riot games\\", "\\wegameapps\\", "\\rail_apps\\",
    "\\hoyoplay\\games\\", "\\mihoyo\\", "\\ubisoft game launcher\\games\\", "\\ea games\\", "\\xboxgames\\",
    "\\gog galaxy\\games\\", "\\blizzard\\",
};

const std::array<std::string_view, 17> GAME_HELPER_WORDS = {
    "launcher", "updater", "update", "crash", "reporter", "unins", "setup", "install", "redist",
    "vcredist", "anticheat", "helper", "cef", "webhelper", "config", "overlay", "patcher",
};

const std::array<std::string_view, 4> NO_ADMIN_HINT_GAMES = {
    "valorant-win64-shipping.exe", "deltaforceclient-win64-shipping.exe", "df_client.exe", "league of legends.exe"};
// clang-format on

namespace {
template <class C>
bool in(const C& c, std::string_view v) {
  return std::find(c.begin(), c.end(), v) != c.end();
}
bool ends_with(std::string_view s, std::string_view e) {
  return s.size() >= e.size() && s.substr(s.size() - e.size()) == e;
}
bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }
std::string exe_of(std::string_view normalized) {
  auto pos = normalized.rfind('\\');
  return std::string(pos == std::string_view::npos ? normalized : normalized.substr(pos + 1));
}
}  // namespace

std::string game_name_from_exe(std::string_view exe, std::string_view title) {
  std::string_view t = utf8::trim(title);
  if (!t.empty() && utf8::char_count(t) <= 48) return std::string(t);
  std::string_view e = exe;
  while (ends_with(e, ".exe")) e.remove_suffix(4);
  return std::string(e);
}

std::string normalize_image_path(std::string_view path) {
  std::string s = utf8::ascii_lower(utf8::trim(path));
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

std::optional<std::string> classify_game(std::string_view image_path, std::string_view title, bool fullscreen) {
  std::string path = normalize_image_path(image_path);
  std::string exe = exe_of(path);
  if (exe.empty()) return std::nullopt;
  if (in(NON_GAME_PROCESSES, exe) || in(NON_GAME_PROCESSES_LINUX, exe)) return std::nullopt;
  for (auto& g : KNOWN_GAMES)
    if (g.exe == exe) return std::string(g.name);
  if (exe == "java.exe" || exe == "javaw.exe") {
    std::string t = utf8::ascii_lower(title);
    if (contains(t, "minecraft") || contains(t, "我的世界")) return std::string("Minecraft");
  }
  if (ends_with(exe, "-win64-shipping.exe") || ends_with(exe, "-wingdk-shipping.exe") ||
      ends_with(exe, "_shipping.exe"))
    return game_name_from_exe(exe, title);
  bool store = std::any_of(GAME_STORE_FOLDERS.begin(), GAME_STORE_FOLDERS.end(),
                           [&](std::string_view f) { return contains(path, f); });
  if ((store || fullscreen) && std::none_of(GAME_HELPER_WORDS.begin(), GAME_HELPER_WORDS.end(),
                                            [&](std::string_view w) { return contains(exe, w); }))
    return game_name_from_exe(exe, title);
  return std::nullopt;
}

std::string serialize_game_active(const std::optional<std::string>& name, bool active, bool needs_admin) {
  json::Ordered o;
  o["active"] = active;
  o["gameName"] = name ? json::Ordered(*name) : json::Ordered(nullptr);
  o["needsAdmin"] = needs_admin;
  return json::dump(o);
}

void emit_game_active(platform::Shell& shell, const std::optional<std::string>& name, bool active, bool needs_admin) {
  (void)shell.emit("mewrix-game-active", serialize_game_active(name, active, needs_admin));
}

GameDetector::GameDetector(platform::Shell& shell, platform::Desktop& desktop, platform::Processes& processes,
                           InputFlags& flags, state::Flag paused)
    : shell_(shell), desktop_(desktop), processes_(processes), flags_(flags), paused_(std::move(paused)) {}

void GameDetector::set_inactive() {
  flags_.game_active.store(false);
  emit_game_active(shell_, std::nullopt, false, false);
  reported_.reset();
  misses_ = 0;
  active_ = false;
}

std::optional<GameOutcome> GameDetector::classify(platform::WindowId fg, bool fullscreen) {
  std::uint32_t pid = processes_.window_pid(fg);
  if (pid == 0) return std::nullopt;
  std::string path = processes_.image_path(pid);
  if (path.empty()) return std::nullopt;
  std::string title = processes_.window_title(fg);
  auto name = classify_game(path, title, fullscreen);
  if (!name) return std::nullopt;
  bool needs_admin = false;
  if (!processes_.self_elevated() && processes_.is_elevated(pid))
    needs_admin = !in(NO_ADMIN_HINT_GAMES, exe_of(normalize_image_path(path)));
  return GameOutcome{*name, needs_admin};
}

void GameDetector::tick() {
  if (paused_->load()) {
    if (active_) set_inactive();
    return;
  }
  std::optional<GameOutcome> outcome;
  platform::WindowId fg = desktop_.foreground_window();
  if (!fg) {
    have_cache_ = false;
    cached_.reset();
    last_fg_ = 0;
    last_fullscreen_ = false;
  } else {
    bool fullscreen = processes_.is_fullscreen_app(fg);
    if (have_cache_ && fg == last_fg_ && fullscreen == last_fullscreen_) {
      outcome = cached_;
    } else {
      outcome = classify(fg, fullscreen);
      cached_ = outcome;
      have_cache_ = true;
      last_fg_ = fg;
      last_fullscreen_ = fullscreen;
    }
  }
  if (!outcome) {
    if (!active_) return;
    if (misses_ < 3) ++misses_;
    else set_inactive();
    return;
  }
  if (active_ && reported_ == outcome) {
    misses_ = 0;
    return;
  }
  flags_.game_active.store(true);
  emit_game_active(shell_, outcome->name, true, outcome->needs_admin);
  reported_ = outcome;
  active_ = true;
  misses_ = 0;
}

void run_game_detector(platform::Shell& shell, platform::Clock& clock, platform::Desktop& desktop,
                       platform::Processes& processes, InputFlags& flags, state::Flag paused) {
  GameDetector detector(shell, desktop, processes, flags, std::move(paused));
  for (;;) {
    clock.sleep_ms(GameDetector::kPeriodMs);
    detector.tick();
  }
}

}  // namespace mewrix::input
