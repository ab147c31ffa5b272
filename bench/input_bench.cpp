// Throughput of the input consumer and serialisation of its events (run by hand).
#include <benchmark/benchmark.h>

#include "input/consumer.h"
#include "input/flags.h"
#include "platform/fake/fake.h"
#include "platform/fake/fake_desktop.h"

using namespace mewrix;

namespace {

class NullShell final : public platform::Shell {
 public:
  Status emit(std::string_view, std::string payload) override {
    benchmark::DoNotOptimize(payload.data());
    return {};
  }
  ListenerId listen(std::string, Listener) override { return 0; }
  void unlisten(ListenerId) override {}
  void run_on_main(std::function<void()> fn) override { fn(); }
};

void BM_ConsumerKeys(benchmark::State& st) {
  NullShell shell;
  fake::FakeDesktop desktop;
  fake::FakeClock clock;
  input::InputFlags flags;
  input::InputConsumer c(shell, desktop, clock, flags);
  input::HookEvent down{input::HookKind::KeyDown, 65, 30, "", 0, 0, 0};
  input::HookEvent up{input::HookKind::KeyUp, 65, 30, "", 0, 0, 0};
  for (auto _ : st) {
    c.on_event(down);
    c.on_event(up);
  }
  st.SetItemsProcessed(st.iterations() * 2);
}
BENCHMARK(BM_ConsumerKeys);

void BM_ConsumerMoves(benchmark::State& st) {
  NullShell shell;
  fake::FakeDesktop desktop;
  fake::FakeClock clock;
  input::InputFlags flags;
  input::InputConsumer c(shell, desktop, clock, flags);
  std::int32_t x = 0;
  for (auto _ : st) {
    clock.advance(34);
    x = (x + 7) % 1900;
    c.on_event(input::HookEvent{input::HookKind::MouseMove, 0, 0, "", 0, x, 500});
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ConsumerMoves);

void BM_ChannelRoundTrip(benchmark::State& st) {
  input::InputChannel ch;
  ch.add_sender();
  input::HookEvent e{input::HookKind::KeyDown, 65, 30, "", 0, 0, 0};
  for (auto _ : st) {
    ch.send(e);
    ch.recv_until(std::chrono::steady_clock::now(), e);
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ChannelRoundTrip);

}  // namespace

BENCHMARK_MAIN();
