// A framework program that goes wrong on purpose, as its argument says:
//   (none)  it goes 25 calls deep in the run time and writes through a null pointer there; the
//           framework's handler reports the fault in a box and ends the process with -1;
//   nested  a run-time error, and while its dialog is up a handler of another form fails too;
//           the framework says so in a box and the program quits.
#include <cstring>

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

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR cmdLine, int) {
  using namespace tarvel;
  fw::startFramework();
  if (cmdLine && std::strstr(cmdLine, "nested")) {
    try {
      // A form whose OnMove fails; the move waits in the queue until the error dialog's loop
      // dispatches it.
      Value form = fw::newObject("TFORM");
      fw::call(form, "NEW");
      fw::call(form, "CREATE");
      fw::call(form, "_ONMOVE", {macroBlock("{|| \"x\" - 1}")});
      PostMessageA(fw::hwndOf(form), WM_MOVE, 0, 0);
      evalBlock(macroBlock("{|| 1 + \"a\"}"));
    } catch (QuitException&) {
      return 7;  // the quit requested by the error system
    }
    return 0;
  }
  descend(1);
  return fw::finishFramework();
}
