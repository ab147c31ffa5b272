// Hook procedures, the move filter and the hook thread's pause handling.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>

#include "input/consumer.h"
#include "input/flags.h"
#include "input/hooks.h"
#include "input/key_repeat.h"
#include "platform/fake/fake.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_input_hooks.h"

using namespace mewrix;
using namespace mewrix::input;
using platform::RawKeyRecord;
using platform::RawMouseMessage;
using platform::RawMouseRecord;

namespace {

std::vector<HookEvent> drain(InputChannel& ch) {
  std::vector<HookEvent> out;
  HookEvent e;
  while (ch.recv_until(std::chrono::steady_clock::now(), e) == InputChannel::RecvStatus::Item) out.push_back(e);
  return out;
}

TEST(InputHooks, KeypadEnterBecomes269ForPressAndRelease) {
  InputChannel ch;
  ch.add_sender();
  struct Case {
    RawKeyRecord rec;
    HookKind kind;
    std::uint32_t vk;
  } cases[] = {
      {{true, false, 13, 0x1C, false}, HookKind::KeyDown, 13},  {{false, false, 13, 0x1C, false}, HookKind::KeyUp, 13},
      {{true, false, 13, 0x1C, true}, HookKind::KeyDown, 269},  {{false, false, 13, 0x1C, true}, HookKind::KeyUp, 269},
      {{true, true, 121, 0x44, false}, HookKind::KeyDown, 121},  // F10 as a system key
      {{false, true, 164, 0x38, false}, HookKind::KeyUp, 164},   // Alt release
      {{true, false, 65, 0x1E, true}, HookKind::KeyDown, 65},    // the extended flag alone changes nothing
  };
  for (auto& c : cases) {
    keyboard_hook_proc(c.rec, &ch);
    auto evs = drain(ch);
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_EQ(evs[0].kind, c.kind);
    EXPECT_EQ(evs[0].vk, c.vk);
    EXPECT_EQ(evs[0].scan, c.rec.scan);
  }
}

TEST(InputHooks, MoveFilterTable) {
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Step {
    std::int32_t x, y;
    std::uint32_t t;
    bool forwarded;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"first move at the origin goes at once", {{0, 0, 5, true}}},
      {"one pixel on both axes is never forwarded",
       {{100, 100, 0, true}, {101, 101, 1000, false}, {99, 99, 90000, false}}},
      {"two pixels within 24 ms dropped, at 24 ms forwarded",
       {{100, 100, 0, true}, {102, 100, 23, false}, {102, 100, 24, true}}},
      {"dropped moves do not move the reference", {{100, 100, 0, true}, {103, 100, 10, false}, {101, 101, 40, false}}},
      {"time wraps around 2^32",
       {{10, 10, 0xFFFFFFF0u, true}, {20, 10, 0x00000002u, false}, {30, 10, 0x00000008u, true}}},
      {"a large jump counts in 64-bit",
       {{kMin + 2, kMin + 2, 0, true}, {std::numeric_limits<std::int32_t>::max(), 0, 100, true}}},
  };
  for (auto& c : cases) {
    MoveFilter f;
    for (std::size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_EQ(f.accept(c.steps[i].x, c.steps[i].y, c.steps[i].t), c.steps[i].forwarded) << c.name << " step " << i;
  }
}

TEST(InputHooks, MouseMessagesTable) {
  InputFlags flags;
  InputChannel ch;
  ch.add_sender();
  MoveFilter f;
  struct Case {
    RawMouseMessage msg;
    std::int16_t wheel;
    bool event;
    HookKind kind;
    std::string button;
    std::int16_t delta;
  } cases[] = {
      {RawMouseMessage::LeftDown, 0, true, HookKind::MouseDown, "left", 0},
      {RawMouseMessage::LeftUp, 0, true, HookKind::MouseUp, "left", 0},
      {RawMouseMessage::RightDown, 0, true, HookKind::MouseDown, "right", 0},
      {RawMouseMessage::RightUp, 0, true, HookKind::MouseUp, "right", 0},
      {RawMouseMessage::MiddleDown, 0, true, HookKind::MouseDown, "middle", 0},
      {RawMouseMessage::MiddleUp, 0, true, HookKind::MouseUp, "middle", 0},
      {RawMouseMessage::Wheel, 120, true, HookKind::MouseWheel, "", 120},
      {RawMouseMessage::Wheel, -120, true, HookKind::MouseWheel, "", -120},
      {RawMouseMessage::HorizontalWheel, 120, false, HookKind::MouseWheel, "", 0},
      {RawMouseMessage::XDown, 0, false, HookKind::MouseDown, "", 0},
      {RawMouseMessage::XUp, 0, false, HookKind::MouseUp, "", 0},
  };
  for (auto& c : cases) {
    RawMouseRecord r;
    r.message = c.msg;
    r.wheel_delta = c.wheel;
    mouse_hook_proc(r, f, &ch, flags);
    auto evs = drain(ch);
    ASSERT_EQ(evs.size(), c.event ? 1u : 0u) << int(c.msg);
    if (!c.event) continue;
    EXPECT_EQ(evs[0].kind, c.kind);
    EXPECT_EQ(std::string(evs[0].button), c.button);
    EXPECT_EQ(evs[0].delta, c.delta);
  }
}

TEST(InputHooks, LeftButtonFlagFollowsTheHookOnlyOnceASenderExists) {
  InputFlags flags;
  MoveFilter f;
  RawMouseRecord down;
  down.message = RawMouseMessage::LeftDown;
  mouse_hook_proc(down, f, nullptr, flags);
  EXPECT_FALSE(flags.left_button_down.load());
  InputChannel ch;
  ch.add_sender();
  mouse_hook_proc(down, f, &ch, flags);
  EXPECT_TRUE(flags.left_button_down.load());
  RawMouseRecord up;
  up.message = RawMouseMessage::LeftUp;
  mouse_hook_proc(up, f, &ch, flags);
  EXPECT_FALSE(flags.left_button_down.load());
  keyboard_hook_proc({true, false, 65, 30, false}, nullptr);  // no channel: nothing, no crash
}

TEST(InputHooks, PausingClearsHeldFlagsAtOnce) {
  InputFlags flags;
  flags.left_button_down = true;
  flags.alt_held = true;
  flags.set_hooks_paused(true);
  EXPECT_TRUE(flags.hooks_paused.load());
  EXPECT_FALSE(flags.left_button_down.load());
  EXPECT_FALSE(flags.alt_held.load());
  flags.left_button_down = true;
  flags.set_hooks_paused(false);
  EXPECT_FALSE(flags.hooks_paused.load());
  EXPECT_TRUE(flags.left_button_down.load());  // resuming leaves it alone
}

TEST(InputHooks, HookThreadInstallsRemovesAndReinstalls) {
  InputFlags flags;
  auto ch = std::make_shared<InputChannel>();
  set_input_event_sender(ch);  // process-wide, first set wins
  InputChannel* sender = input_event_sender();
  ASSERT_NE(sender, nullptr);

  // A pause requested before the thread runs: no hook until a resume.
  flags.set_hooks_paused(true);
  fake::FakeInputHooks hooks;
  fake::FakeClock clock;
  std::thread t([&] { run_input_hook_thread(hooks, clock, flags); });
  while (!flags.hook_thread_ready.load()) std::this_thread::yield();
  hooks.drain();
  EXPECT_FALSE(hooks.keyboard_installed());
  EXPECT_FALSE(hooks.mouse_installed());
  hooks.push_key({true, false, 65, 30, false});
  hooks.drain();

  flags.set_hooks_paused(false);  // posts a resume
  hooks.drain();
  EXPECT_TRUE(hooks.keyboard_installed());
  EXPECT_TRUE(hooks.mouse_installed());
  hooks.push_key({true, false, 66, 48, false});
  hooks.drain();

  flags.set_hooks_paused(true);
  flags.set_hooks_paused(true);  // twice is harmless
  hooks.drain();
  EXPECT_FALSE(hooks.keyboard_installed());
  flags.set_hooks_paused(false);
  flags.set_hooks_paused(false);
  hooks.drain();
  EXPECT_TRUE(hooks.keyboard_installed());
  EXPECT_EQ(hooks.installs, 4);  // each hook installed once per resume

  hooks.post(platform::InputHooks::Control::Quit);
  t.join();
  EXPECT_FALSE(flags.hook_thread_ready.load());
  auto evs = drain(*sender);
  // Only the key pressed while the hooks were installed arrived.
  std::vector<std::uint32_t> vks;
  for (auto& e : evs)
    if (e.kind == HookKind::KeyDown) vks.push_back(e.vk);
  EXPECT_EQ(vks, std::vector<std::uint32_t>{66});
}

// A key the desktop repeats after 500 ms, then every 30 ms.
RawKeyRecord press(std::uint32_t vk, std::uint32_t scan, bool repeats = true) {
  RawKeyRecord r{true, false, vk, scan, false};
  if (repeats) r.repeat = platform::KeyRepeat{500, 30};
  return r;
}
RawKeyRecord release(std::uint32_t vk, std::uint32_t scan) { return {false, false, vk, scan, false}; }

TEST(KeyRepeat, HeldKeyRepeatsUntilReleasedOrAnotherKeyIsPressed) {
  const auto C = press(67, 46), D = press(68, 32), SHIFT = press(160, 42, false);
  struct Step {
    enum { Key, Take } op;
    std::int64_t t;
    RawKeyRecord record;  // Key: the record; Take: unused
    std::optional<std::uint32_t> repeated_vk = std::nullopt;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"delay, then the interval",
       {{Step::Key, 0, C},
        {Step::Take, 499, {}},
        {Step::Take, 500, {}, 67u},
        {Step::Take, 500, {}},
        {Step::Take, 529, {}},
        {Step::Take, 530, {}, 67u}}},
      {"a late wake-up gives one repeat, not a burst",
       {{Step::Key, 0, C}, {Step::Take, 700, {}, 67u}, {Step::Take, 700, {}}, {Step::Take, 730, {}, 67u}}},
      {"the release ends it",
       {{Step::Key, 0, C}, {Step::Take, 500, {}, 67u}, {Step::Key, 510, release(67, 46)}, {Step::Take, 900, {}}}},
      {"a release that names another virtual key for the same physical key ends it too",
       {{Step::Key, 0, C}, {Step::Key, 10, release(90, 46)}, {Step::Take, 900, {}}}},
      {"another key's release does not",
       {{Step::Key, 0, C}, {Step::Key, 100, release(68, 32)}, {Step::Take, 500, {}, 67u}}},
      {"a key that does not repeat ends it and repeats nothing",
       {{Step::Key, 0, C}, {Step::Key, 300, SHIFT}, {Step::Take, 2000, {}}}},
      {"another repeating key takes over with a fresh delay",
       {{Step::Key, 0, C},
        {Step::Take, 500, {}, 67u},
        {Step::Key, 510, D},
        {Step::Take, 1009, {}},
        {Step::Take, 1010, {}, 68u},
        {Step::Key, 1015, release(67, 46)},
        {Step::Take, 1040, {}, 68u}}},
  };
  for (auto& c : cases) {
    KeyRepeater rep;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto& st = c.steps[i];
      if (st.op == Step::Key) {
        rep.key(st.record, st.t);
        continue;
      }
      auto got = rep.take_due(st.t);
      EXPECT_EQ(got ? std::optional<std::uint32_t>(got->vk) : std::nullopt, st.repeated_vk) << c.what << " step " << i;
      if (got) EXPECT_TRUE(got->down);
    }
  }
  KeyRepeater rep;
  EXPECT_EQ(rep.due_in_ms(0), -1);
  rep.key(C, 1000);
  EXPECT_EQ(rep.due_in_ms(1100), 400);
  EXPECT_EQ(rep.due_in_ms(2000), 0);
}

// The hook thread on the fake hooks and virtual time, its events fed to the
// consumer: the pages see one first press, repeats, then one release.
TEST(KeyRepeat, HookThreadRepeatsAHeldKeyAndTheConsumerMarksTheRepeats) {
  InputFlags flags;
  set_input_event_sender(std::make_shared<InputChannel>());
  InputChannel* sender = input_event_sender();
  ASSERT_NE(sender, nullptr);
  drain(*sender);
  fake::FakeInputHooks hooks;
  fake::FakeClock clock;
  std::thread t([&] { run_input_hook_thread(hooks, clock, flags); });
  fake::FakeShell shell;
  fake::FakeDesktop desktop;
  desktop.keys_down = {67};  // held all along, so the consumer's release poll leaves it alone
  InputConsumer consumer(shell, desktop, clock, flags);
  auto pages = [&] {
    for (auto& e : drain(*sender)) consumer.on_event(e);
    std::vector<std::string> out;
    for (auto& e : shell.events_named("mewrix-input")) out.push_back(e.payload);
    shell.clear_events();
    return out;
  };
  auto after = [&](std::int64_t ms) {
    clock.advance(ms);
    hooks.wake();
    hooks.drain();
  };
  const std::string first = R"({"kind":"keyDown","vk":67,"scan":46,"repeat":false})";
  const std::string again = R"({"kind":"keyDown","vk":67,"scan":46,"repeat":true})";

  hooks.push_key(press(67, 46));
  hooks.drain();
  EXPECT_EQ(hooks.last_timer_wait_ms(), 500) << "the pump is asked to wake for the first repeat";
  after(499);
  EXPECT_EQ(pages(), std::vector<std::string>{first});
  after(1);
  after(30);
  after(30);
  EXPECT_EQ(pages(), (std::vector<std::string>{again, again, again}));
  EXPECT_EQ(hooks.last_timer_wait_ms(), 30);
  hooks.push_key(release(67, 46));
  hooks.drain();
  EXPECT_EQ(hooks.last_timer_wait_ms(), -1);
  after(1000);
  EXPECT_EQ(pages(), std::vector<std::string>{R"({"kind":"keyUp","vk":67,"scan":46})"});

  // Removing the hooks while the key is held ends its repeats.
  hooks.push_key(press(67, 46));
  hooks.drain();
  hooks.post(platform::InputHooks::Control::Pause);
  hooks.drain();
  after(2000);
  EXPECT_EQ(pages(), std::vector<std::string>{first});

  hooks.post(platform::InputHooks::Control::Quit);
  t.join();
}

// The hook thread with the consumer on it: the pages have an event once its
// record is pumped, with no other thread between; the consumer's release poll
// is the pump's timer while something is held and there is no timer while
// nothing is; pausing releases what is held at once.
TEST(InputHooks, HookThreadHandsItsEventsToTheConsumerOnItself) {
  InputFlags flags;
  set_input_event_sender(std::make_shared<InputChannel>());  // process-wide, first set wins
  drain(*input_event_sender());
  fake::FakeInputHooks hooks;
  fake::FakeClock clock;
  fake::FakeShell shell;
  fake::FakeDesktop desktop;
  desktop.keys_down = {65};
  InputConsumer consumer(shell, desktop, clock, flags);
  std::thread t([&] { run_input_hook_thread(hooks, clock, flags, &consumer); });
  auto pages = [&] {
    std::vector<std::string> out;
    for (auto& e : shell.events_named("mewrix-input")) out.push_back(e.payload);
    shell.clear_events();
    return out;
  };
  while (!flags.hook_thread_ready.load()) std::this_thread::yield();
  hooks.drain();
  EXPECT_EQ(hooks.last_timer_wait_ms(), -1);

  hooks.push_key({true, false, 65, 30, false});
  hooks.drain();
  EXPECT_EQ(pages(), std::vector<std::string>{R"({"kind":"keyDown","vk":65,"scan":30,"repeat":false})"});
  EXPECT_EQ(hooks.last_timer_wait_ms(), InputConsumer::kPollPeriodMs) << "the release poll is due";
  // A release the hooks never told of: the polls find it once due, the second
  // reading of the key up releases it.
  desktop.keys_down = {};
  clock.advance(InputConsumer::kPollPeriodMs - 1);
  hooks.wake();
  hooks.drain();
  EXPECT_TRUE(pages().empty());
  EXPECT_EQ(hooks.last_timer_wait_ms(), 1);
  clock.advance(1);
  hooks.wake();
  hooks.drain();
  EXPECT_TRUE(pages().empty());
  EXPECT_EQ(hooks.last_timer_wait_ms(), InputConsumer::kPollPeriodMs) << "the next poll is due";
  clock.advance(InputConsumer::kPollPeriodMs);
  hooks.wake();
  hooks.drain();
  EXPECT_EQ(pages(), std::vector<std::string>{R"({"kind":"keyUp","vk":65,"scan":0})"});
  EXPECT_EQ(hooks.last_timer_wait_ms(), -1) << "nothing held: no timer";

  hooks.push_mouse({RawMouseMessage::LeftDown, 400, 300, 1000, 0});
  hooks.drain();
  EXPECT_EQ(pages(), std::vector<std::string>{R"({"kind":"mouseDown","button":"left"})"});
  flags.set_hooks_paused(true);
  hooks.drain();
  EXPECT_EQ(pages(), std::vector<std::string>{R"({"kind":"mouseUp","button":"left"})"});
  EXPECT_EQ(hooks.last_timer_wait_ms(), -1);
  flags.set_hooks_paused(false);
  hooks.drain();

  hooks.post(platform::InputHooks::Control::Quit);
  t.join();
}

// Who a record wakes: the privacy guard looks at the focus again after anything
// (a key may be typed into a field that took the focus unheard); the cursor
// watcher reads the pointer, the window stack and Alt only, so other keys leave
// it asleep while someone types.
TEST(InputHooks, EveryRecordWakesThePrivacyGuardAndOnlyPointerAltAndDesktopWakeTheCursorWatcher) {
  InputFlags flags;
  set_input_event_sender(std::make_shared<InputChannel>());  // process-wide, first set wins
  fake::FakeInputHooks hooks;
  fake::FakeClock clock;
  std::thread t([&] { run_input_hook_thread(hooks, clock, flags); });
  while (!flags.hook_thread_ready.load()) std::this_thread::yield();
  hooks.drain();
  auto key = [](std::uint32_t vk, bool down) { return RawKeyRecord{down, false, vk, 30, false}; };
  auto mouse = [](RawMouseMessage m) { return RawMouseRecord{m, 400, 300, 1000, 120}; };
  const RawKeyRecord keypad_enter{true, false, 13, 28, true};
  struct Case {
    const char* what;
    std::function<void()> push;
    bool wakes_watcher;
  } cases[] = {
      {"a letter pressed", [&] { hooks.push_key(key(65, true)); }, false},
      {"a letter released", [&] { hooks.push_key(key(65, false)); }, false},
      {"Shift pressed", [&] { hooks.push_key(key(160, true)); }, false},
      {"Enter on the keypad pressed", [&] { hooks.push_key(keypad_enter); }, false},
      {"left Alt pressed", [&] { hooks.push_key(key(164, true)); }, true},
      {"left Alt released", [&] { hooks.push_key(key(164, false)); }, true},
      {"right Alt pressed", [&] { hooks.push_key(key(165, true)); }, true},
      {"Alt without a side pressed", [&] { hooks.push_key(key(18, true)); }, true},
      {"the pointer moved", [&] { hooks.push_mouse(mouse(RawMouseMessage::Move)); }, true},
      {"the left button pressed", [&] { hooks.push_mouse(mouse(RawMouseMessage::LeftDown)); }, true},
      {"the wheel turned", [&] { hooks.push_mouse(mouse(RawMouseMessage::Wheel)); }, true},
      {"the window stack or the focus changed", [&] { hooks.push_desktop_change(); }, true},
  };
  for (const auto& c : cases) {
    const std::uint64_t guard = flags.focus_activity.count(), watcher = flags.activity.count();
    c.push();
    hooks.drain();
    EXPECT_EQ(flags.focus_activity.count(), guard + 1) << c.what;
    EXPECT_EQ(flags.activity.count(), watcher + (c.wakes_watcher ? 1 : 0)) << c.what;
  }
  hooks.post(platform::InputHooks::Control::Quit);
  t.join();
  drain(*input_event_sender());  // leaves the shared channel empty for the other tests
}

}  // namespace
