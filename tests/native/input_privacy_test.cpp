// The privacy guard: class tables, name rules, element rules, the on/off
// state machine with its single-miss grace, and its rest between activities.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "input/consumer.h"
#include "input/flags.h"
#include "input/hooks.h"
#include "input/privacy.h"
#include "platform/fake/fake.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_input_hooks.h"
#include "state/app_state.h"

using namespace mewrix;
using namespace mewrix::input;
using platform::AccessibleElement;
using platform::ControlType;

namespace {

TEST(PrivacyNames, PasswordNameTable) {
  struct Case {
    const char* name;
    bool password;
  } cases[] = {
      {"Password", true},
      {"  password  ", true},
      {"userPwd", true},
      {"PIN", true},
      {"Passcode", true},
      {"Enter passphrase:", true},
      {"user_passwd", true},
      {"密码", true},
      {"请输入密码", true},
      {"支付口令", true},
      {"Username or password", false},
      {"Search password manager", false},
      {"Email password", false},
      {"用户名或密码", false},
      {"Spinner", false},
      {"pass2Word", false},
      {"Pass", false},
      {"", false},
      {"   ", false},
      {"passwordpassword", false},  // one token
      {"PasswordPassword", true},   // a capital after a small letter splits
      {"password0", false},
  };
  for (auto& c : cases) EXPECT_EQ(is_password_name(c.name), c.password) << c.name;
  std::string long_name = "password " + std::string(56, 'x');  // 65 characters
  EXPECT_FALSE(is_password_name(long_name));
  EXPECT_TRUE(is_password_name(long_name.substr(0, 64)));
  std::string cjk = "密码" + std::string(62, ' ') + "x";  // 65 code points once trimmed? no: inner spaces stay
  EXPECT_FALSE(is_password_name(cjk));
}

TEST(PrivacyNames, ClassTables) {
  struct Case {
    const char* cls;
    bool edit, text_input, browser;
  } cases[] = {
      {"Edit", true, true, false},
      {"EDIT", true, true, false},
      {"RichEdit20W", true, true, false},
      {"TMaskEdit", true, true, false},
      {"ThunderRT6TextBox", true, true, false},
      {"ThunderButton", false, false, false},
      {"MyPassBox", false, true, false},
      {"SafeInputCtrl", false, true, false},
      {"EditButton", false, false, false},
      {"ComboBoxEdit", false, false, false},
      {"Chrome_WidgetWin_1", false, false, true},
      {"Chrome_RenderWidgetHostHWND", false, false, true},
      {"Internet Explorer_Server", false, false, true},
      {"CefBrowserWindow", false, false, true},
      {"Static", false, false, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(is_edit_class(c.cls), c.edit) << c.cls;
    EXPECT_EQ(is_text_input_class(c.cls), c.text_input) << c.cls;
    EXPECT_EQ(is_browser_host_class(c.cls), c.browser) << c.cls;
  }
}

AccessibleElement element(ControlType type, int height, bool pw = false, std::vector<std::string> names = {},
                          std::uint32_t state = 0) {
  AccessibleElement e;
  e.type = type;
  e.height = height;
  e.is_password = pw;
  e.names = std::move(names);
  e.has_state = state != 0;
  e.state = state;
  return e;
}

TEST(PrivacyElements, FocusedElementRules) {
  struct Case {
    const char* what;
    AccessibleElement e;
    bool password;
  } cases[] = {
      {"password role", element(ControlType::Edit, 30, true), true},
      {"protected state", element(ControlType::Custom, 30, false, {}, platform::STATE_PROTECTED), true},
      {"named Password", element(ControlType::Edit, 30, false, {"Password"}), true},
      {"name in the help text", element(ControlType::Edit, 30, false, {"", "", "Your PIN"}), true},
      {"plain entry", element(ControlType::Edit, 30, false, {"Name"}), false},
      {"text type is not judged by name", element(ControlType::Text, 30, false, {"Password"}), false},
      {"read-only edit not judged by name",
       element(ControlType::Edit, 30, false, {"Password"}, platform::STATE_READONLY), false},
      {"text area over 100 px not judged by name", element(ControlType::Edit, 101, false, {"Password"}), false},
      {"over 140 px never judged", element(ControlType::Edit, 141, true), false},
      {"under 8 px never judged", element(ControlType::Edit, 7, true), false},
      {"other control types never", element(ControlType::Other, 30, true), false},
  };
  for (auto& c : cases) EXPECT_EQ(query_uia_focus_is_password(c.e), c.password) << c.what;
  AccessibleElement no_height = element(ControlType::Edit, 30, true);
  no_height.height.reset();
  EXPECT_FALSE(query_uia_focus_is_password(no_height));
}

struct GuardFixture : ::testing::Test {
  fake::FakeShell shell;
  fake::FakeClock clock;
  fake::FakeAccessibility a11y;
  std::shared_ptr<state::AppState> state = state::make_app_state(state::default_app_settings());
  InputFlags flags;
  std::unique_ptr<PrivacyGuard> guard;
  void SetUp() override {
    guard = std::make_unique<PrivacyGuard>(shell, clock, a11y, flags, state->paused, state->settings);
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (auto& e : shell.events_named("mewrix-privacy")) out.push_back(e.payload);
    shell.clear_events();
    return out;
  }
  void focus_password(bool on) {
    a11y.focused =
        on ? std::optional(element(ControlType::Edit, 30, true)) : std::optional(element(ControlType::Edit, 30));
  }
};

TEST_F(GuardFixture, TurnsOnAtOnceAndOffAfterTwoNegativeTicks) {
  guard->tick();
  EXPECT_TRUE(events().empty());
  focus_password(true);
  guard->tick();
  EXPECT_EQ(events(), std::vector<std::string>{"true"});
  EXPECT_TRUE(flags.privacy_active.load());
  guard->tick();
  EXPECT_TRUE(events().empty());
  focus_password(false);
  guard->tick();
  EXPECT_TRUE(flags.privacy_active.load());  // one miss is forgiven
  focus_password(true);
  guard->tick();  // the positive check clears the miss
  focus_password(false);
  guard->tick();
  EXPECT_TRUE(flags.privacy_active.load());
  guard->tick();
  EXPECT_FALSE(flags.privacy_active.load());
  EXPECT_EQ(events(), std::vector<std::string>{"false"});
}

TEST_F(GuardFixture, PauseOrSwitchingOffEndsItAtTheNextTick) {
  focus_password(true);
  guard->tick();
  state->paused->store(true);
  guard->tick();
  EXPECT_EQ(events(), (std::vector<std::string>{"true", "false"}));
  guard->tick();
  EXPECT_TRUE(events().empty());
  state->paused->store(false);
  guard->tick();
  state->settings->with([](state::AppSettings& s) { s.privacyPasswordGuard = false; });
  guard->tick();
  EXPECT_EQ(events(), (std::vector<std::string>{"true", "false"}));
  EXPECT_FALSE(flags.privacy_active.load());
}

TEST_F(GuardFixture, ClassicEditAndMaskingCharacter) {
  struct Case {
    const char* cls;
    bool password_style, multiline;
    std::optional<std::uint32_t> mask;
    bool password;
  } cases[] = {
      {"Edit", true, false, std::nullopt, true},
      {"edit", true, false, std::nullopt, true},
      {"Edit", true, true, 42u, false},  // multi-line: not by class, and no probe
      {"MyPassBox", false, false, 42u, true},
      {"MyPassBox", false, false, 0u, false},
      {"MyPassBox", false, false, 32u, false},
      {"MyPassBox", false, false, 0x25CFu, true},
      {"MyPassBox", false, false, std::nullopt, false},
      {"Static", false, false, 42u, false},  // not a text input: never probed
  };
  for (auto& c : cases) {
    a11y.focus = {1, 2, c.cls, c.password_style, c.multiline};
    a11y.pw_char = c.mask;
    EXPECT_EQ(guard->password_check(), c.password) << c.cls << " " << c.password_style << c.multiline;
  }
}

TEST_F(GuardFixture, BrowserIsNudgedOncePerWindowEveryThreeSeconds) {
  a11y.focus = {1, 2, "Chrome_RenderWidgetHostHWND", false, false};
  a11y.focused_after_nudge = element(ControlType::Edit, 30, true);
  EXPECT_TRUE(guard->password_check());
  EXPECT_EQ(a11y.nudges, 1);
  a11y.focused_after_nudge.reset();
  clock.advance(2999);
  guard->password_check();
  EXPECT_EQ(a11y.nudges, 1);
  clock.advance(1);
  guard->password_check();
  EXPECT_EQ(a11y.nudges, 2);
  a11y.focus.focus = 3;  // another window is nudged at once
  guard->password_check();
  EXPECT_EQ(a11y.nudges, 3);
}

TEST_F(GuardFixture, WindowElementDescendantAndLegacyFallbacks) {
  a11y.focus = {1, 2, "SomeHost", false, false};  // focus is a child of the foreground
  a11y.descendant = element(ControlType::Edit, 24, false, {"Password"});
  EXPECT_TRUE(guard->password_check());
  a11y.descendant.reset();
  struct Case {
    std::int32_t role;
    std::optional<std::int32_t> height;
    std::uint32_t state;
    std::optional<std::string> name;
    bool password;
  } cases[] = {
      {42, 20, platform::STATE_PROTECTED, std::nullopt, true},
      {10, 20, platform::STATE_PROTECTED, std::nullopt, true},
      {42, 20, 0, std::string("Password"), true},
      {42, 20, platform::STATE_READONLY, std::string("Password"), false},
      {10, 20, 0, std::string("Password"), false},  // only text fields by name
      {42, 101, 0, std::string("Password"), false},
      {42, 141, platform::STATE_PROTECTED, std::nullopt, false},
      {42, std::nullopt, platform::STATE_PROTECTED, std::nullopt, false},
      {43, 20, platform::STATE_PROTECTED, std::nullopt, false},
      {42, 20, 0, std::nullopt, false},
  };
  for (auto& c : cases) {
    a11y.legacy = platform::LegacyFocus{c.role, c.height, c.state, c.name};
    EXPECT_EQ(guard->password_check(), c.password) << c.role << " " << c.height.value_or(-1);
  }
  // The focus is the foreground window itself and no text input: no legacy walk.
  a11y.focus = {2, 2, "SomeHost", false, false};
  a11y.legacy = platform::LegacyFocus{42, 20, platform::STATE_PROTECTED, std::nullopt};
  EXPECT_FALSE(guard->password_check());
  // No focus window at all: only the focused element counts.
  a11y.focus = {};
  EXPECT_FALSE(guard->password_check());
  focus_password(true);
  EXPECT_TRUE(guard->password_check());
}

// At rest the guard waits on the activity instead of the clock; a focus event of
// the accessibility layer or any input wakes it, and the rest period still looks
// for a focus that moved with nothing heard. The rest period here is 0, so that a
// wait without activity ends at once: then only the answer of the sleep tells a
// wake from a rest.
struct RestingGuardFixture : GuardFixture {
  Activity& activity = flags.focus_activity;
  void SetUp() override {
    guard = std::make_unique<PrivacyGuard>(shell, clock, a11y, flags, state->paused, state->settings, &activity, 0);
  }
  // Ticks at the period until the guard settles; how many ticks that took.
  int settle() {
    int ticks = 0;
    while (!guard->settled() && ticks < 100) {
      guard->sleep();
      guard->tick();
      ++ticks;
    }
    return ticks;
  }
};

TEST_F(RestingGuardFixture, RestsOnceQuietAndWakesOnFocusEventsAndInput) {
  ASSERT_TRUE(a11y.on_change) << "the guard asks to hear of focus changes";
  int ticks = settle();
  EXPECT_EQ(ticks, int(PrivacyGuard::kSettleMs / PrivacyGuard::kPeriodMs) + 1);
  auto sleeps = clock.sleep_log();
  EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](auto ms) { return ms == PrivacyGuard::kPeriodMs; }));

  // Settled: a sleep does not go by the clock, and stays settled without activity.
  auto count = clock.sleep_count();
  guard->sleep();
  EXPECT_EQ(clock.sleep_count(), count);
  EXPECT_TRUE(guard->settled());

  struct Case {
    const char* what;
    std::function<void()> wake;
  } wakes[] = {
      {"a focus event", [&] { a11y.focus_changed(); }},
      {"input or a window change told by the hooks", [&] { activity.poke(); }},
  };
  for (const auto& c : wakes) {
    c.wake();
    guard->sleep();
    EXPECT_FALSE(guard->settled()) << c.what;
    EXPECT_EQ(settle(), int(PrivacyGuard::kSettleMs / PrivacyGuard::kPeriodMs) + 1) << c.what;
  }

  // A password field focused with a focus event: the woken guard turns on at its
  // next tick, and goes on resting while it stays on.
  focus_password(true);
  a11y.focus_changed();
  guard->sleep();
  guard->tick();
  EXPECT_TRUE(flags.privacy_active.load());
  settle();
  EXPECT_TRUE(guard->settled());
  // The focus leaving it: the first negative tick keeps the guard ticking until
  // the second ends it.
  focus_password(false);
  a11y.focus_changed();
  guard->sleep();
  guard->tick();
  EXPECT_TRUE(flags.privacy_active.load());
  clock.advance(PrivacyGuard::kSettleMs);
  EXPECT_FALSE(guard->settled()) << "a negative tick waits for its second";
  guard->sleep();
  guard->tick();
  EXPECT_FALSE(flags.privacy_active.load());
  EXPECT_EQ(events(), (std::vector<std::string>{"true", "false"}));

  // A password field focused with no event heard: the rest period finds it.
  settle();
  focus_password(true);
  guard->sleep();
  EXPECT_TRUE(guard->settled());
  guard->tick();
  EXPECT_TRUE(flags.privacy_active.load());
}

// A key typed while the guard rests waits for the check the key woke the guard
// for: a password field that took the focus with nothing heard hides even the
// first key typed into it. The key comes as the hook thread hands it over, and
// from the hook thread itself, which must wake the guard before the consumer
// waits for it.
TEST_F(RestingGuardFixture, AKeyWhileTheGuardRestsWaitsForItsCheck) {
  set_input_event_sender(std::make_shared<InputChannel>());  // process-wide, first set wins
  fake::FakeDesktop desktop;
  fake::FakeInputHooks hooks;
  struct Way {
    const char* what;
    bool hook_thread;
    std::function<void(InputConsumer&, std::uint32_t vk)> type;
  } ways[] = {
      {"the record wakes the resting threads, then the key reaches the consumer", false,
       [&](InputConsumer& consumer, std::uint32_t vk) {
         activity.poke();
         HookEvent key;
         key.kind = HookKind::KeyDown;
         key.vk = vk;
         consumer.on_event(key);
       }},
      {"the hook thread with the consumer on it", true,
       [&](InputConsumer&, std::uint32_t vk) {
         hooks.push_key({true, false, vk, 30, false});
         hooks.drain();
       }},
  };
  for (const auto& way : ways) {
    // Resting until woken: the rest period is longer than any test.
    focus_password(false);
    flags.privacy_active = false;
    guard = std::make_unique<PrivacyGuard>(shell, clock, a11y, flags, state->paused, state->settings, &activity,
                                           3'600'000);
    settle();
    shell.clear_events();
    InputConsumer consumer(shell, desktop, clock, flags);
    // Waits on the check alone, however busy the machine; a key that did not
    // wake the guard first gives up after it, unhidden.
    consumer.privacy_check_wait_ms = 10'000;
    std::thread hook;
    if (way.hook_thread) {
      hook = std::thread([&] { run_input_hook_thread(hooks, clock, flags, &consumer); });
      while (!flags.hook_thread_ready.load()) std::this_thread::yield();
      hooks.drain();
    }
    focus_password(true);  // with no focus event
    std::thread guard_thread([&] {
      guard->sleep();
      guard->tick();
    });
    while (!flags.privacy_checks.guard_resting()) std::this_thread::yield();
    way.type(consumer, 65);
    guard_thread.join();
    auto typed = shell.events_named("mewrix-input");
    ASSERT_EQ(typed.size(), 1u) << way.what;
    EXPECT_EQ(typed[0].payload, R"({"kind":"privacyTyping"})") << way.what;
    EXPECT_TRUE(flags.privacy_active.load()) << way.what;

    // A guard that ticks at its period holds no key.
    flags.privacy_active = false;
    way.type(consumer, 66);
    EXPECT_EQ(shell.events_named("mewrix-input").size(), 2u) << way.what;
    if (hook.joinable()) {
      hooks.post(platform::InputHooks::Control::Quit);
      hook.join();
    }
  }
}

TEST_F(GuardFixture, WithoutActivityTicksAtThePeriodThroughout) {
  EXPECT_FALSE(a11y.on_change);
  clock.advance(10 * PrivacyGuard::kSettleMs);
  guard->sleep();
  guard->sleep();
  EXPECT_EQ(clock.sleep_log(), (std::vector<std::int64_t>{PrivacyGuard::kPeriodMs, PrivacyGuard::kPeriodMs}));
}

}  // namespace
