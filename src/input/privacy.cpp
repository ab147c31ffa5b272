#include "input/privacy.h"

#include <algorithm>

#include "input/flags.h"
#include "util/utf8.h"

namespace mewrix::input {

const std::array<std::string_view, 40> PRIVACY_EXCLUDED_WORDS = {
    "搜索",   "查找",    "地址",   "网址",     "用户名",    "账号",    "帐号",    "手机",   "邮箱",    "验证码",
    "动态码", "短信",    "图形码", "备注",     "标题",      "正文",    "评论",    "聊天",   "消息",    "search",
    "find",   "address", "url",    "username", "user name", "account", "email",   "phone",  "captcha", "verify",
    "otp",    "sms",     "filter", "query",    "chat",      "message", "comment", "editor", "console", "terminal",
};

namespace {
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }
}  // namespace

bool is_edit_class(std::string_view class_name) {
  std::string c = utf8::ascii_lower(class_name);
  return c == "edit" || starts_with(c, "richedit") || c == "tmaskedit" || c == "tedit" || c == "wedit" ||
         (starts_with(c, "thunder") && contains(c, "textbox"));
}

bool is_text_input_class(std::string_view class_name) {
  if (is_edit_class(class_name)) return true;
  std::string c = utf8::ascii_lower(class_name);
  for (auto w : {"treeview", "listview", "tabcontrol", "combobox", "scrollbar", "toolbar", "statusbar", "button"})
    if (contains(c, w)) return false;
  for (auto w : {"edit", "pwd", "pass", "textbox", "textinput", "safeinput"})
    if (contains(c, w)) return true;
  return false;
}

bool is_browser_host_class(std::string_view class_name) {
  std::string c = utf8::ascii_lower(class_name);
  return starts_with(c, "chrome_widgetwin") || c == "chrome_renderwidgethosthwnd" || c == "internet explorer_server" ||
         c == "intermediate d3d window" || c == "cefbrowserwindow";
}

bool is_password_name(std::string_view text) {
  std::string_view trimmed = utf8::trim(text);
  if (trimmed.empty()) return false;
  if (utf8::char_count(trimmed) > 64) return false;
  std::string lower = utf8::ascii_lower(trimmed);
  for (auto w : PRIVACY_EXCLUDED_WORDS)
    if (contains(lower, w)) return false;
  if (contains(trimmed, "密码") || contains(trimmed, "口令")) return true;
  static constexpr std::array<std::string_view, 6> kTokens = {"pwd",      "pin",      "passwd",
                                                              "password", "passcode", "passphrase"};
  std::string token;
  auto flush = [&] {
    bool hit = std::find(kTokens.begin(), kTokens.end(), token) != kTokens.end();
    token.clear();
    return hit;
  };
  char prev = 0;
  for (char ch : trimmed) {
    bool upper = ch >= 'A' && ch <= 'Z';
    bool lower_ch = ch >= 'a' && ch <= 'z';
    bool digit = ch >= '0' && ch <= '9';
    if (!(upper || lower_ch || digit)) {
      if (flush()) return true;
      prev = 0;
      continue;
    }
    if (upper && prev >= 'a' && prev <= 'z' && flush()) return true;
    token.push_back(upper ? char(ch - 'A' + 'a') : ch);
    prev = ch;
  }
  return flush();
}

bool query_uia_focus_is_password(const platform::AccessibleElement& el) {
  using platform::ControlType;
  if (el.type != ControlType::Edit && el.type != ControlType::Text && el.type != ControlType::Custom) return false;
  if (!el.height || *el.height < 8 || *el.height > 140) return false;
  if (el.is_password) return true;
  std::uint32_t state = el.has_state ? el.state : 0;
  if (state & platform::STATE_PROTECTED) return true;
  if (el.type == ControlType::Edit && *el.height <= 100 && !(state & platform::STATE_READONLY)) {
    for (auto& n : el.names)
      if (is_password_name(n)) return true;
  }
  return false;
}

PrivacyGuard::PrivacyGuard(platform::Shell& shell, platform::Clock& clock, platform::Accessibility& a11y,
                           InputFlags& flags, state::Flag paused,
                           std::shared_ptr<state::Guarded<state::AppSettings>> settings, Activity* activity,
                           std::int64_t rest_period_ms)
    : shell_(shell),
      clock_(clock),
      a11y_(a11y),
      flags_(flags),
      paused_(std::move(paused)),
      settings_(std::move(settings)),
      pace_(activity, clock),
      checks_(activity ? &flags.privacy_checks : nullptr),
      rest_period_ms_(rest_period_ms),
      last_activity_at_(clock.now_ms()) {
  if (activity) a11y_.on_focus_change([activity] { activity->poke(); });
}

void PrivacyGuard::sleep() {
  bool rest = settled();
  if (rest && checks_) checks_->resting();
  if (pace_.sleep(kPeriodMs, rest, rest_period_ms_) == RestingPace::Woken::Activity)
    last_activity_at_ = clock_.now_ms();
  if (rest && checks_) checks_->woke();
}

void PrivacyGuard::turn_on() {
  flags_.privacy_active.exchange(true);
  (void)shell_.emit("mewrix-privacy", "true");
  active_ = true;
}

void PrivacyGuard::turn_off() {
  flags_.privacy_active.exchange(false);
  (void)shell_.emit("mewrix-privacy", "false");
  active_ = false;
  missed_once_ = false;
}

void PrivacyGuard::tick() {
  struct Done {
    PrivacyChecks* checks;
    ~Done() {
      if (checks) checks->checked();
    }
  } done{checks_};
  bool enabled = settings_->with([](state::AppSettings& s) { return s.privacyPasswordGuard; });
  if (paused_->load() || !enabled) {
    if (active_) turn_off();
    return;
  }
  if (password_check()) {
    missed_once_ = false;
    if (!active_) turn_on();
  } else if (active_) {
    // One negative tick may be a focus change in flight; two in a row end it.
    if (!missed_once_) missed_once_ = true;
    else turn_off();
  }
}

bool PrivacyGuard::password_check() {
  auto fw = a11y_.focus_window();
  platform::WindowId f = fw.focus;
  std::string cls;
  if (f) {
    cls = fw.class_name;
    if (is_edit_class(cls) && fw.password_style) {
      if (!fw.multiline_style) return true;
    } else if (fw.multiline_style) {
      // a text area: never a password field by class
    } else if (is_text_input_class(cls)) {
      auto c = a11y_.password_char(f);
      if (c && *c >= 33 && *c <= 65535) return true;
    }
  }
  auto is_pw = [](const std::optional<platform::AccessibleElement>& el) {
    return el && query_uia_focus_is_password(*el);
  };
  if (is_pw(a11y_.focused_element())) return true;
  if (!f) return false;
  bool browser = is_browser_host_class(cls);
  if (browser) {
    auto now = clock_.now_ms();
    if (!(nudged_ && last_nudge_window_ == f && now - last_nudge_at_ < 3000)) {
      nudged_ = true;
      last_nudge_at_ = now;
      last_nudge_window_ = f;
      a11y_.nudge(f);
      if (is_pw(a11y_.focused_element())) return true;
    }
  }
  if (f != fw.foreground || browser) {
    if (is_pw(a11y_.element_of(f))) return true;
    if (is_pw(a11y_.focused_descendant(f))) return true;
  }
  if (f != fw.foreground || browser || is_text_input_class(cls)) {
    auto lf = a11y_.legacy_focus(f);
    if (!lf) return false;
    if (lf->role != 10 && lf->role != 41 && lf->role != 42) return false;
    if (!lf->height || *lf->height < 8 || *lf->height > 140) return false;
    if (lf->state & platform::STATE_PROTECTED) return true;
    if ((lf->state & platform::STATE_READONLY) || lf->role != 42 || *lf->height >= 101) return false;
    return lf->name && is_password_name(*lf->name);
  }
  return false;
}

void run_privacy_guard(platform::Shell& shell, platform::Clock& clock, platform::Accessibility& a11y, InputFlags& flags,
                       state::Flag paused, std::shared_ptr<state::Guarded<state::AppSettings>> settings) {
  PrivacyGuard guard(shell, clock, a11y, flags, std::move(paused), std::move(settings), &flags.focus_activity);
  for (;;) {
    guard.sleep();
    guard.tick();
  }
}

}  // namespace mewrix::input
