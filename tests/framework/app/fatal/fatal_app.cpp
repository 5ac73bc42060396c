// A framework program that faults: it starts the framework, goes 25 calls deep in the run time and
// writes through a null pointer there. The framework's handler reports the fault in a box and ends
// the process with -1.
#include "framework/app/app.h"

namespace {

void descend(int level) {
  tarvel::FrameGuard frame(tarvel::intern("LEVEL" + std::to_string(level)), nullptr, 0);
  if (level < 25) {
    descend(level + 1);
    return;
  }
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  tarvel::fw::startFramework();
  descend(1);
  return tarvel::fw::finishFramework();
}
