// The input consumer: first press vs repeat, privacy masking, the move filter and
// screen fractions, the release poll and releasing everything on pause.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "input/consumer.h"
#include "input/demo.h"
#include "input/flags.h"
#include "obs/obs.h"
#include "platform/fake/fake.h"
#include "platform/fake/fake_desktop.h"
#include "util/json.h"

using namespace mewrix;
using namespace mewrix::input;

namespace {

struct ConsumerFixture : ::testing::Test {
  fake::FakeShell shell;
  fake::FakeClock clock;
  fake::FakeDesktop desktop;
  InputFlags flags;
  std::unique_ptr<InputConsumer> consumer;

  void SetUp() override { consumer = std::make_unique<InputConsumer>(shell, desktop, clock, flags); }
  static HookEvent key(bool down, std::uint32_t vk, std::uint32_t scan = 30) {
    HookEvent e;
    e.kind = down ? HookKind::KeyDown : HookKind::KeyUp;
    e.vk = vk;
    e.scan = scan;
    return e;
  }
  static HookEvent button(bool down, const char* b) {
    HookEvent e;
    e.kind = down ? HookKind::MouseDown : HookKind::MouseUp;
    e.button = b;
    return e;
  }
  static HookEvent move(int x, int y) {
    HookEvent e;
    e.kind = HookKind::MouseMove;
    e.x = x;
    e.y = y;
    return e;
  }
  std::vector<std::string> payloads() {
    std::vector<std::string> out;
    for (auto& e : shell.events_named("mewrix-input")) out.push_back(e.payload);
    shell.clear_events();
    return out;
  }
};

// Also which of them reach the pages as scripts of their own: those of a small
// set of texts, not pointer moves.
TEST(InputEvents, SerialisedWithKindFirstAndFieldsInOrder) {
  struct Case {
    InputEvent e;
    const char* json;
    bool few_forms;
  } cases[] = {
      {InputEvent::key_down(65, 30, false), R"({"kind":"keyDown","vk":65,"scan":30,"repeat":false})", true},
      {InputEvent::key_down(269, 28, true), R"({"kind":"keyDown","vk":269,"scan":28,"repeat":true})", true},
      {InputEvent::key_up(65, 0), R"({"kind":"keyUp","vk":65,"scan":0})", true},
      {InputEvent::mouse_down("left"), R"({"kind":"mouseDown","button":"left"})", true},
      {InputEvent::mouse_up("middle"), R"({"kind":"mouseUp","button":"middle"})", true},
      {InputEvent::wheel(-120), R"({"kind":"mouseWheel","delta":-120})", true},
      {InputEvent::move(-5, 10, 0.0, 0.25), R"({"kind":"mouseMove","x":-5,"y":10,"nx":0.0,"ny":0.25})", false},
      {InputEvent::privacy_typing(), R"({"kind":"privacyTyping"})", true},
  };
  for (auto& c : cases) {
    EXPECT_EQ(serialize_input_event(c.e), c.json);
    EXPECT_EQ(platform::event_of_few_forms("mewrix-input", serialize_input_event(c.e)), c.few_forms) << c.json;
  }
  // Other events carry texts of any number of forms.
  EXPECT_FALSE(platform::event_of_few_forms("mewrix-cursor", R"({"kind":"keyDown"})"));
  EXPECT_FALSE(platform::event_of_few_forms("mewrix-input", "null"));
}

TEST(InputEvents, TrackKeyDownTable) {
  KeyTable t;
  EXPECT_EQ(track_key_down(t, 65), KeyPress::First);
  EXPECT_EQ(track_key_down(t, 65), KeyPress::Repeat);
  EXPECT_EQ(track_key_down(t, 511), KeyPress::First);
  EXPECT_EQ(track_key_down(t, 512), KeyPress::First);
  EXPECT_EQ(track_key_down(t, 512), KeyPress::First);  // never recorded
  EXPECT_EQ(t.count(), 2u);
}

TEST(InputEvents, RealEventsGoToTheRelayAfterThePagesButTheDemoDoesNot) {
  fake::FakeShell shell;
  fake::FakeClock clock;
  std::vector<std::string> relayed;
  std::size_t pages_had = 0;
  run_input_demo_burst(shell, clock);  // pages only
  emit_input_event(shell, InputEvent::wheel(-120), [&](const std::string& p) {
    relayed.push_back(p);
    pages_had = shell.events_named("mewrix-input").size();
  });
  EXPECT_EQ(relayed, std::vector<std::string>{R"({"kind":"mouseWheel","delta":-120})"});
  EXPECT_EQ(shell.events_named("mewrix-input").size(), 18u);
  // A slow stream socket never holds the event back from the pet.
  EXPECT_EQ(pages_had, 18u);
}

TEST_F(ConsumerFixture, HeldKeyGivesOneFirstPressRepeatsAndOneRelease) {
  consumer->on_event(key(true, 65));
  consumer->on_event(key(true, 65));
  consumer->on_event(key(true, 65));
  consumer->on_event(key(false, 65));
  consumer->on_event(key(false, 65));  // never reported down any more
  consumer->on_event(key(false, 66));  // never down at all
  EXPECT_EQ(payloads(), (std::vector<std::string>{
                            R"({"kind":"keyDown","vk":65,"scan":30,"repeat":false})",
                            R"({"kind":"keyDown","vk":65,"scan":30,"repeat":true})",
                            R"({"kind":"keyDown","vk":65,"scan":30,"repeat":true})",
                            R"({"kind":"keyUp","vk":65,"scan":30})",
                        }));
  consumer->on_event(key(false, 600));  // beyond the table: always passed on
  EXPECT_EQ(payloads(), std::vector<std::string>{R"({"kind":"keyUp","vk":600,"scan":30})"});
}

TEST_F(ConsumerFixture, PrivacyMasksFirstPressesAndSilencesRepeatsAndReleases) {
  flags.privacy_active = true;
  consumer->on_event(key(true, 80));
  consumer->on_event(key(true, 80));
  consumer->on_event(key(true, 18));
  EXPECT_TRUE(flags.alt_held.load());
  consumer->on_event(key(false, 18));
  EXPECT_FALSE(flags.alt_held.load());
  consumer->on_event(key(false, 80));
  EXPECT_EQ(payloads(), (std::vector<std::string>{R"({"kind":"privacyTyping"})", R"({"kind":"privacyTyping"})"}));
  // Marked down while masked: a pause still releases it.
  consumer->on_event(key(true, 81));
  payloads();
  flags.hooks_paused = true;
  consumer->on_timeout();
  EXPECT_EQ(payloads(), std::vector<std::string>{R"({"kind":"keyUp","vk":81,"scan":0})"});
}

TEST_F(ConsumerFixture, PrivacyTurningOnWhileHeldSwallowsTheRelease) {
  consumer->on_event(key(true, 70));
  flags.privacy_active = true;
  consumer->on_event(key(false, 70));
  EXPECT_EQ(payloads().size(), 1u);  // only the keyDown
  EXPECT_FALSE(consumer->keys().test(70));
}

TEST_F(ConsumerFixture, AltFlagFollowsBothAltKeys) {
  for (std::uint32_t vk : {18u, 164u, 165u}) {
    consumer->on_event(key(true, vk));
    EXPECT_TRUE(flags.alt_held.load()) << vk;
    consumer->on_event(key(false, vk));
    EXPECT_FALSE(flags.alt_held.load()) << vk;
  }
}

TEST_F(ConsumerFixture, MovesThinnedByDistanceAndTimeWithScreenFractions) {
  desktop.screen = platform::Rect{-1920, -200, 1920, 1080};  // a monitor left of and above the primary
  consumer->on_event(move(-1920, -200));
  clock.advance(10);
  consumer->on_event(move(0, 0));  // within 33 ms
  clock.advance(40);
  consumer->on_event(move(-1919, -199));  // 1 pixel from the last emitted one
  consumer->on_event(move(5000, 5000));
  clock.advance(33);
  consumer->on_event(move(1920, 440));
  auto p = payloads();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], R"({"kind":"mouseMove","x":-1920,"y":-200,"nx":0.0,"ny":0.0})");
  EXPECT_EQ(p[1], R"({"kind":"mouseMove","x":5000,"y":5000,"nx":1.0,"ny":1.0})");
  EXPECT_EQ(p[2], R"({"kind":"mouseMove","x":1920,"y":440,"nx":1.0,"ny":0.5})");

  flags.game_active = true;  // 50 ms while a game runs
  clock.advance(40);
  consumer->on_event(move(100, 100));
  clock.advance(10);
  consumer->on_event(move(100, 104));
  p = payloads();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NE(p[0].find("\"y\":104"), std::string::npos);
}

TEST_F(ConsumerFixture, ScreenMetricsRefreshAtMostEveryTwoSeconds) {
  consumer->on_event(move(960, 540));
  desktop.screen = platform::Rect{0, 0, 3840, 1080};
  clock.advance(1000);
  consumer->on_event(move(1920, 540));
  clock.advance(1000);
  consumer->on_event(move(1920, 545));
  auto p = payloads();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NE(p[0].find("\"nx\":0.5"), std::string::npos);
  EXPECT_NE(p[1].find("\"nx\":1.0"), std::string::npos);  // old metrics still used
  EXPECT_NE(p[2].find("\"nx\":0.5"), std::string::npos);
  // A degenerate screen is taken as 1 pixel.
  desktop.screen = platform::Rect{0, 0, 1, 0};
  clock.advance(2000);
  consumer->on_event(move(0, 0));
  EXPECT_NE(payloads()[0].find("\"nx\":0.0"), std::string::npos);
}

TEST_F(ConsumerFixture, ReleasePollEmitsMissingReleasesInOrder) {
  consumer->on_event(button(true, "left"));
  consumer->on_event(button(true, "right"));
  consumer->on_event(button(true, "middle"));
  consumer->on_event(key(true, 269, 28));
  consumer->on_event(key(true, 300));
  consumer->on_event(key(true, 18));
  consumer->on_event(key(true, 65));
  flags.left_button_down = true;
  payloads();
  desktop.keys_down = {platform::VK_RETURN, platform::VK_MBUTTON, 65};
  clock.advance(449);
  consumer->on_timeout();
  EXPECT_TRUE(payloads().empty());  // not yet 0.45 s since the last poll
  clock.advance(1);
  consumer->on_timeout();
  // Buttons found up are released at once; a key once two polls in a row find it up.
  EXPECT_EQ(payloads(), (std::vector<std::string>{
                            R"({"kind":"mouseUp","button":"left"})",
                            R"({"kind":"mouseUp","button":"right"})",
                        }));
  EXPECT_FALSE(flags.left_button_down.load());
  clock.advance(450);
  consumer->on_timeout();
  EXPECT_EQ(payloads(), (std::vector<std::string>{R"({"kind":"keyUp","vk":18,"scan":0})"}));
  EXPECT_FALSE(flags.alt_held.load());
  // Keypad Enter is polled as Enter; vks above 255 stay down.
  desktop.keys_down = {};
  clock.advance(450);
  consumer->on_timeout();
  EXPECT_EQ(payloads(), (std::vector<std::string>{R"({"kind":"mouseUp","button":"middle"})"}));
  clock.advance(450);
  consumer->on_timeout();
  EXPECT_EQ(payloads(), (std::vector<std::string>{
                            R"({"kind":"keyUp","vk":65,"scan":0})",
                            R"({"kind":"keyUp","vk":269,"scan":0})",
                        }));
  EXPECT_TRUE(consumer->keys().test(300));
}

// The desktop's key state may already read up while the key's release is still
// on its way: the release that comes keeps its scan code. A key read down again
// (or pressed again) in between starts over.
TEST_F(ConsumerFixture, ReleasePollWaitsForASecondReadingOfAKeyUp) {
  consumer->on_event(key(true, 65, 30));
  payloads();
  desktop.keys_down = {};
  clock.advance(450);
  consumer->on_timeout();
  EXPECT_TRUE(payloads().empty());
  consumer->on_event(key(false, 65, 30));
  EXPECT_EQ(payloads(), std::vector<std::string>{R"({"kind":"keyUp","vk":65,"scan":30})"});

  consumer->on_event(key(true, 66, 48));
  payloads();
  clock.advance(450);
  consumer->on_timeout();  // up once
  desktop.keys_down = {66};
  clock.advance(450);
  consumer->on_timeout();  // down again
  desktop.keys_down = {};
  clock.advance(450);
  consumer->on_timeout();  // up once more
  EXPECT_TRUE(payloads().empty());
  clock.advance(450);
  consumer->on_timeout();
  EXPECT_EQ(payloads(), std::vector<std::string>{R"({"kind":"keyUp","vk":66,"scan":0})"});
}

TEST_F(ConsumerFixture, SwappedButtonsPollThePhysicalRightButtonForLeft) {
  desktop.swapped = true;
  consumer->on_event(button(true, "left"));
  payloads();
  desktop.keys_down = {platform::VK_RBUTTON};
  clock.advance(450);
  consumer->on_timeout();
  EXPECT_TRUE(payloads().empty());
  desktop.keys_down = {platform::VK_LBUTTON};
  clock.advance(450);
  consumer->on_timeout();
  EXPECT_EQ(payloads(), std::vector<std::string>{R"({"kind":"mouseUp","button":"left"})"});
}

TEST_F(ConsumerFixture, PollAlsoRunsAfterOrdinaryEvents) {
  consumer->on_event(key(true, 65));
  payloads();
  clock.advance(500);
  consumer->on_timeout();
  clock.advance(500);
  consumer->on_event(HookEvent{HookKind::MouseWheel, 0, 0, "", 120, 0, 0});
  EXPECT_EQ(payloads(),
            (std::vector<std::string>{R"({"kind":"mouseWheel","delta":120})", R"({"kind":"keyUp","vk":65,"scan":0})"}));
}

TEST_F(ConsumerFixture, WaitsWithoutTimeOutOnlyWhileNothingIsHeld) {
  struct Case {
    const char* what;
    HookEvent event;
    bool polls;  // afterwards
  } cases[] = {
      {"nothing yet", move(5, 5), false},
      {"a key down", key(true, 65), true},
      {"its release", key(false, 65), false},
      {"a button down", button(true, "right"), true},
      {"its release", button(false, "right"), false},
      {"a wheel turn", HookEvent{HookKind::MouseWheel, 0, 0, "", 120, 0, 0}, false},
      {"the middle button down", button(true, "middle"), true},
      {"a key down beside it", key(true, 66), true},
      {"the button up, the key still held", button(false, "middle"), true},
      {"the key up", key(false, 66), false},
  };
  for (const auto& c : cases) {
    consumer->on_event(c.event);
    if (c.polls) EXPECT_EQ(consumer->wait_ms(), InputConsumer::kPollPeriodMs) << c.what;
    else EXPECT_EQ(consumer->wait_ms(), std::nullopt) << c.what;
  }
  // A release the hooks never told of: the polls find it, and the wait ends with it.
  consumer->on_event(key(true, 67));
  desktop.keys_down = {};
  for (int poll = 0; poll < 2; ++poll) {
    EXPECT_EQ(consumer->wait_ms(), InputConsumer::kPollPeriodMs);
    clock.advance(InputConsumer::kPollPeriodMs);
    consumer->on_timeout();
  }
  EXPECT_EQ(consumer->wait_ms(), std::nullopt);
  // A key typed while a password field has the focus is held all the same.
  flags.privacy_active = true;
  consumer->on_event(key(true, 68));
  EXPECT_EQ(consumer->wait_ms(), InputConsumer::kPollPeriodMs);
}

TEST_F(ConsumerFixture, PauseReleasesButtonsThenKeysAndDropsEvents) {
  consumer->on_event(key(true, 90));
  consumer->on_event(key(true, 65));
  consumer->on_event(button(true, "middle"));
  consumer->on_event(button(true, "left"));
  payloads();
  flags.hooks_paused = true;
  consumer->on_event(key(true, 66));  // dropped
  EXPECT_EQ(payloads(), (std::vector<std::string>{
                            R"({"kind":"mouseUp","button":"left"})",
                            R"({"kind":"mouseUp","button":"middle"})",
                            R"({"kind":"keyUp","vk":65,"scan":0})",
                            R"({"kind":"keyUp","vk":90,"scan":0})",
                        }));
  consumer->on_timeout();
  EXPECT_TRUE(payloads().empty());
}

TEST(InputChannel, ClosesWhenNoSenderIsLeftAndRefusesOnceTheReceiverIsGone) {
  InputChannel ch;
  ch.add_sender();
  HookEvent e, got;
  EXPECT_FALSE(ch.try_recv(got));
  e.kind = HookKind::KeyDown;
  e.vk = 75;
  ASSERT_TRUE(ch.send(e));
  e.vk = 76;
  ASSERT_TRUE(ch.send(e));
  ASSERT_TRUE(ch.try_recv(got));
  EXPECT_EQ(got.vk, 75u);
  ch.drop_sender();
  const auto now = std::chrono::steady_clock::now();
  ASSERT_EQ(ch.recv_until(now, got), InputChannel::RecvStatus::Item);  // what was sent stays
  EXPECT_EQ(got.vk, 76u);
  EXPECT_EQ(ch.recv_until(now, got), InputChannel::RecvStatus::Closed);
  ch.drop_receiver();
  EXPECT_FALSE(ch.send(e));
}

TEST(InputDemo, RequestedOnlyByTheExactArgument) {
  struct Case {
    std::vector<std::string> args;
    bool demo;
  } cases[] = {
      {{"mewrix"}, false},
      {{"mewrix", "--demo"}, true},
      {{"--demo"}, true},
      {{"mewrix", "--unlock", "--demo", "--wait-pid", "5"}, true},
      {{"mewrix", "--demo=1"}, false},
      {{"mewrix", "--DEMO"}, false},
  };
  for (auto& c : cases) EXPECT_EQ(demo_requested(c.args), c.demo);
}

TEST(InputDemo, BurstPlaysTheScriptWithKeysInByteOrder) {
  fake::FakeShell shell;
  fake::FakeClock clock;
  auto start = clock.now_ms();
  run_input_demo_burst(shell, clock);
  EXPECT_EQ(clock.now_ms() - start, 1900);
  auto evs = shell.events_named("mewrix-input");
  ASSERT_EQ(evs.size(), 17u);
  EXPECT_EQ(evs[0].payload, R"({"kind":"keyDown","repeat":false,"scan":0,"vk":70})");
  EXPECT_EQ(evs[1].payload, R"({"kind":"keyUp","scan":0,"vk":70})");
  EXPECT_EQ(evs[10].payload, R"({"kind":"keyDown","repeat":false,"scan":0,"vk":160})");
  EXPECT_EQ(evs[14].payload, R"({"kind":"mouseMove","nx":0.25,"ny":0.4,"x":400,"y":400})");
  EXPECT_EQ(evs[15].payload, R"({"button":"left","kind":"mouseDown"})");
  EXPECT_EQ(evs[16].payload, R"({"kind":"keyDown","repeat":false,"scan":0,"vk":75})");
  // Emit failures do not stop it.
  fake::FakeShell failing;
  failing.fail_emits("closed");
  run_input_demo_burst(failing, clock);
}

}  // namespace
