// The frontmost-window query on an X display holding 100 top-level windows of another client,
// the active one among them. It runs on the main thread, so it must stay far below a 16 ms
// frame. Skipped, with a message, without an X display.

#include "shell/qt_window_system.h"

#include <QApplication>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <vector>
// Xlib's macro would rename our own Status type.
#undef Status

namespace {

using namespace zorlan;

// 100 mapped windows on a connection of their own; the last is named the active one, as a
// window manager would.
class HundredWindows {
public:
  HundredWindows() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) {
      return;
    }
    const Window root = XDefaultRootWindow(display_);
    for (int i = 0; i < 100; ++i) {
      const Window w = XCreateSimpleWindow(display_, root, 10 + i * 5, 10 + i * 3, 300, 200, 0, 0,
                                           0xffffff);
      XMapWindow(display_, w);
      windows_.push_back(w);
    }
    unsigned long active = windows_.back();
    XChangeProperty(display_, root, XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&active), 1);
    XSync(display_, False);
  }
  ~HundredWindows() {
    if (display_ != nullptr) {
      XDeleteProperty(display_, XDefaultRootWindow(display_),
                      XInternAtom(display_, "_NET_ACTIVE_WINDOW", False));
      for (Window w : windows_) {
        XDestroyWindow(display_, w);
      }
      XCloseDisplay(display_);
    }
  }
  HundredWindows(const HundredWindows&) = delete;
  HundredWindows& operator=(const HundredWindows&) = delete;
  bool valid() const { return display_ != nullptr; }

private:
  Display* display_;
  std::vector<Window> windows_;
};

void BM_FrontmostWindowAmongHundred(benchmark::State& state) {
  HundredWindows windows;
  if (!windows.valid()) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  shell::QtWindowSystem system;
  if (!system.frontmost_window_bounds().found) {
    state.SkipWithError("the active window was not found on this display");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(system.frontmost_window_bounds());
  }
}
BENCHMARK(BM_FrontmostWindowAmongHundred)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
