// The cost of one frame on its way from the pet page to the screen on the layered
// path, stage by stage, once the body has arrived (it comes as bytes, in a request
// to the program's scheme; run by hand, after scripts/build):
//   store      the straight RGBA rows kept as the latest frame
//   shape      the one-bit shape and the window's colours (opaque for a window
//              without alpha) made from the rows that changed
//   present    the whole paint on a real X server, posted to the window's thread
//              and waited for: shape, put and flush (the server's own drawing is
//              not waited for); needs $DISPLAY, e.g. an Xvfb, skipped without
// Each runs on the whole frame (rows 440) and on a band of rows such as a blink
// or a paw changes (rows 40); the frame is the pet page's default size, 420 x
// 440, with a drawn round body and soft edges, as the 2D pet is.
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

// The rows a benchmark changes: all of them, or a band in the body.
platform::RowBand band_of(const benchmark::State& st) {
  const auto rows = std::uint32_t(st.range(0));
  return rows >= H ? platform::RowBand{0, H} : platform::RowBand{200, 200 + rows};
}

void BM_Store(benchmark::State& st) {
  const platform::RowBand band = band_of(st);
  const std::string_view rows =
      std::string_view(frame()).substr(std::size_t(band.top) * W * 4, std::size_t(band.bottom - band.top) * W * 4);
  petwindow::FrameState f;
  petwindow::store_frame(f, frame(), W, H);
  for (auto _ : st) benchmark::DoNotOptimize(petwindow::store_frame(f, rows, W, H, band.top));
  st.SetBytesProcessed(st.iterations() * std::int64_t(rows.size()));
}
BENCHMARK(BM_Store)->Arg(H)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_Shape(benchmark::State& st) {
  const platform::RowBand band = band_of(st);
  const auto* rgba = reinterpret_cast<const std::uint8_t*>(frame().data());
  platform::ShapedImage img;
  platform::shape_rows(rgba, W, H, {0, H}, platform::kShapeAlphaThreshold, true, img);
  for (auto _ : st) {
    benchmark::DoNotOptimize(platform::shape_rows(rgba, W, H, band, platform::kShapeAlphaThreshold, true, img));
    benchmark::DoNotOptimize(img.mask.data());
  }
}
BENCHMARK(BM_Shape)->Arg(H)->Arg(40)->Unit(benchmark::kMicrosecond);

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
    if (auto s = window->open(c, nullptr, nullptr); !s) error = s.error(), window.reset();
  }
  if (!window) {
    st.SkipWithError(error.c_str());
    return;
  }
  const platform::RowBand band = band_of(st);
  std::string f = frame();
  auto* rgba = reinterpret_cast<std::uint8_t*>(f.data());
  std::mutex mu;
  std::condition_variable cv;
  std::uint64_t done = 0;
  for (auto _ : st) {
    std::uint64_t want = done + 1;
    // Each frame differs a little inside the band, a pixel going in or out of
    // the shape, so the shape is rebuilt as when the pet moves.
    rgba[std::size_t(4 * (W * (band.top + 20) + 100)) + 3] ^= 0x80;
    window->post([&] {
      window->present(rgba, W, H, band, 255);
      std::lock_guard<std::mutex> g(mu);
      ++done;
      cv.notify_one();
    });
    std::unique_lock<std::mutex> g(mu);
    cv.wait(g, [&] { return done >= want; });
  }
}
BENCHMARK(BM_Present)->Arg(H)->Arg(40)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
