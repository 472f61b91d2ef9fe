// Cost of repainting the picture frame (done on every hot-box change and
// activation) and of the frame's hit test (done on every pointer move).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "platform/vcl/TForm.h"
#include "tool/skin/RoundFormEx.h"
#include "tool/skin/SkinArt.h"

using namespace Vcl;

namespace {

// Shared setup for the three benchmarks, built before their timed loops. The form is declared
// first because members are constructed in that order and the frame takes its address.
struct MainWindow {
  TForm form{nullptr};
  TRoundFormEx* frame = new TRoundFormEx(&form);
  MainWindow() {
    frame->BeginLoading();
    SkinArt::Apply(*frame, SkinArt::TSkinKind::MainWindow);
    frame->EndLoading();
    form.SetCaption("Frame");
    form.SetBounds(0, 0, 565, 499);
    form.Show();
    form.Perform(WM_NCACTIVATE, 1, 0);
  }
};

void BM_DrawWholeFrame(benchmark::State& state) {
  MainWindow w;
  for (auto _ : state) w.frame->DrawNCArea(nullptr);
}
BENCHMARK(BM_DrawWholeFrame);

void BM_HotBoxChange(benchmark::State& state) {
  MainWindow w;
  // Read after the constructor has sized the form; the point 2 pixels inside the corner lies
  // within the button.
  const TRect close = w.frame->Model().CloseRect();
  const LPARAM onClose = MakeLParam(close.Left + 2, close.Top + 2);
  const LPARAM onCaption = MakeLParam(200, 10);
  bool flip = false;
  for (auto _ : state) {
    // Alternating the target makes every message a change of box; repeating one would not.
    flip = !flip;
    w.form.Perform(WM_NCMOUSEMOVE, flip ? HTCLOSE : HTCAPTION, flip ? onClose : onCaption);
  }
}
BENCHMARK(BM_HotBoxChange);

void BM_HitTest(benchmark::State& state) {
  MainWindow w;
  int x = 0;
  for (auto _ : state) {
    // As 7 and 565 share no factor, x visits every column from 0 to 564 before repeating: 560 is
    // followed by 2.
    x = (x + 7) % 565;
    benchmark::DoNotOptimize(w.form.Perform(WM_NCHITTEST, 0, MakeLParam(x, 20)));
  }
}
BENCHMARK(BM_HitTest);

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication, which picks its platform when constructed. The final 0 keeps a value
  // already in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
