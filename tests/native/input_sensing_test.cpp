// The input subsystem behind the core's interface, on the fake backends.
#include <gtest/gtest.h>

#include <thread>

#include "input/flags.h"
#include "input/sensing.h"
#include "platform/fake/fake.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_input_hooks.h"
#include "platform/fake/fake_processes.h"

using namespace mewrix;
using namespace mewrix::input;

namespace {

TEST(InputSensing, HookedKeysReachThePagesThroughTheConsumer) {
  // The published channel stays for the process: so do the services.
  auto& shell = *new fake::FakeShell;
  auto& clock = *new fake::FakeClock;
  auto& desktop = *new fake::FakeDesktop;
  auto& procs = *new fake::FakeProcesses;
  auto& a11y = *new fake::FakeAccessibility;
  auto& hooks = *new fake::FakeInputHooks;
  auto& flags = *new InputFlags;
  auto& in = *new SensingInput({&shell, &clock, &desktop, &procs, &a11y, &hooks, &flags},
                               state::make_app_state(state::default_app_settings()));
  in.publish_input_channel();
  std::thread hook([&] { in.run_hook_thread({}); });
  struct Join {
    fake::FakeInputHooks& hooks;
    std::thread& t;
    ~Join() {
      hooks.post(platform::InputHooks::Control::Quit);
      t.join();
    }
  } join{hooks, hook};
  while (!flags.hook_thread_ready.load()) std::this_thread::yield();
  hooks.push_key({true, false, 13, 28, true});
  hooks.push_key({false, false, 13, 28, true});
  hooks.drain();
  // Handled on the hook thread itself: the pages have them once it pumped them.
  auto evs = shell.events_named("mewrix-input");
  ASSERT_EQ(evs.size(), 2u);
  EXPECT_EQ(evs[0].payload, R"({"kind":"keyDown","vk":269,"scan":28,"repeat":false})");
  EXPECT_EQ(evs[1].payload, R"({"kind":"keyUp","vk":269,"scan":28})");
}

TEST(InputSensing, GameFlagAndClickThroughOfThePetWindow) {
  fake::FakeShell shell;
  fake::FakeClock clock;
  fake::FakeDesktop desktop;
  fake::FakeProcesses procs;
  fake::FakeAccessibility a11y;
  fake::FakeInputHooks hooks;
  platform::WindowInfo pet;
  pet.id = 9;
  pet.title = kPetWindowTitle;
  pet.visible = true;
  desktop.stack = {pet};
  InputFlags flags;
  SensingInput in({&shell, &clock, &desktop, &procs, &a11y, &hooks, &flags},
                  state::make_app_state(state::default_app_settings()));
  flags.game_active = true;
  EXPECT_TRUE(in.game_active());
  flags.game_active = false;
  EXPECT_FALSE(in.game_active());
  in.set_window_click_through(true);
  in.set_window_click_through(false);
  EXPECT_EQ(desktop.actions, (std::vector<std::string>{"click_through:9:1", "click_through:9:0"}));
}

}  // namespace
