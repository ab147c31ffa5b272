// The cost of one frame on its way from the pet page to the screen on the layered
// path, stage by stage, once the body has arrived (it comes as bytes, in a request
// to the program's scheme; run by hand, after scripts/build):
//   store      the straight RGBA body turned into premultiplied BGRA
//   shape      the one-bit shape and the matted colours for a window without alpha
//   present    the whole paint on a real X server, posted to the window's thread
//              and waited for: shape, put and flush (the server's own drawing is
//              not waited for); needs $DISPLAY, e.g. an Xvfb, skipped without
// The frame is the pet page's default size, 420 x 440, with a drawn round body
// and soft edges, as the 2D pet is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "petwindow/layered.h"
#include "platform/layered_image.h"
#include "platform/layered_window.h"
#include "platform/linux/services.h"

using namespace mewrix;

namespace {

constexpr std::uint32_t W = 420, H = 440;

// A dark body with a soft rim and a light keyboard below, on clear pixels.
std::string test_frame() {
  std::string f(std::size_t(W) * H * 4, '\0');
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      double dx = (x - 210.0) / 110, dy = (y - 200.0) / 150;
      double d = std::sqrt(dx * dx + dy * dy);
      double a = std::clamp((1.0 - d) * 40, 0.0, 1.0);
      std::uint8_t r = 24, g = 24, b = 28;
      if (y > 340 && y < 410 && x > 60 && x < 360) a = 1, r = g = b = 235;
      char* p = f.data() + (std::size_t(y) * W + x) * 4;
      p[0] = char(r), p[1] = char(g), p[2] = char(b), p[3] = char(std::lround(a * 255));
    }
  return f;
}

const std::string& frame() {
  static const std::string f = test_frame();
  return f;
}

void BM_Store(benchmark::State& st) {
  petwindow::FrameState f;
  for (auto _ : st) benchmark::DoNotOptimize(petwindow::store_frame(f, frame(), W, H));
  st.SetBytesProcessed(st.iterations() * std::int64_t(frame().size()));
}
BENCHMARK(BM_Store)->Unit(benchmark::kMicrosecond);

void BM_Shape(benchmark::State& st) {
  petwindow::FrameState f;
  petwindow::store_frame(f, frame(), W, H);
  platform::ShapedImage img;
  for (auto _ : st) {
    platform::shape_frame(f.pixels.data(), W, H, platform::kShapeAlphaThreshold, img);
    benchmark::DoNotOptimize(img.mask.data());
  }
}
BENCHMARK(BM_Shape)->Unit(benchmark::kMicrosecond);

// One paint on the real window: posted to its thread and waited for, so the
// figure includes the hop to that thread.
void BM_Present(benchmark::State& st) {
  if (!std::getenv("DISPLAY")) {
    st.SkipWithError("no $DISPLAY");
    return;
  }
  // One window for every run of the benchmark: like the program's, it lives as
  // long as the process.
  static std::unique_ptr<platform::LayeredWindow> window;
  static std::string error;
  if (!window && error.empty()) {
    window = platform::linuxdesk::make_layered_window();
    platform::LayeredWindowConfig c;
    c.title = "Mewrix bench";
    c.position = {40, 40};
    c.width = W, c.height = H;
    c.translucent = window->compositor_present();
    if (auto s = window->open(c, nullptr); !s) error = s.error(), window.reset();
  }
  if (!window) {
    st.SkipWithError(error.c_str());
    return;
  }
  petwindow::FrameState f;
  petwindow::store_frame(f, frame(), W, H);
  std::mutex mu;
  std::condition_variable cv;
  std::uint64_t done = 0;
  for (auto _ : st) {
    std::uint64_t want = done + 1;
    // Every other frame differs a little, so the shape is rebuilt as when the pet moves.
    f.pixels[(want % 2) * 4 * (W * 220 + 100) + 3] ^= 0x80;
    window->post([&] {
      window->present(f.pixels.data(), W, H, 255);
      std::lock_guard<std::mutex> g(mu);
      ++done;
      cv.notify_one();
    });
    std::unique_lock<std::mutex> g(mu);
    cv.wait(g, [&] { return done >= want; });
  }
}
BENCHMARK(BM_Present)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
