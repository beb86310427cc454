// One tick of the skill cursor's follow loop on an X display: the pointer read from the server
// and the panel moved there, with the move flushed by a turn of the event loop. It runs every
// 16 ms on the GUI thread, so it must cost a small fraction of that. Skipped, with a message,
// without an X display.

#include "shell/qt_pointer.h"
#include "shell/x11_skill_cursor_desktop.h"
#include "skills/skill_cursor/skill_cursor_pictures.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace zorlan;

void BM_SkillCursorFollowTick(benchmark::State& state) {
  shell::X11SkillCursorDesktop desktop;
  shell::QtPointer pointer;
  if (!desktop.prepare_panel() || !desktop.set_picture(skills::wand_cursor_png())) {
    state.SkipWithError("the cursor panel could not be made");
    return;
  }
  desktop.set_side(64);
  desktop.set_shown(true);
  int step = 0;
  for (auto _ : state) {
    auto at = pointer.position();
    if (!at) {
      state.SkipWithError("the pointer cannot be read on this display");
      return;
    }
    // A pointer that moved every tick: the panel moves every time.
    at->x += (++step & 1);
    desktop.centre_on(*at);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_SkillCursorFollowTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "no X display: run under xvfb-run\n");
    return 0;
  }
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
