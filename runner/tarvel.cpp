// Tarvel's start: the application's title, the main window, the message loop.
#include "engine/engine.h"
#include "runner.h"

namespace tarvel::runner {

using namespace fw;

int g_errorsShown = 0;

namespace {

// Script errors appear in a warning box over the active window.
void presentError(const std::string& message, const std::string& title) {
  ++g_errorsShown;
  messageBox(GetActiveWindow(), Value::string(message), title, MB_OK | MB_ICONWARNING);
}

}  // namespace

// GETWINDOWSLANGUAGE(): the primary language of the thread's locale, as far as it fits 8 bits.
TARVEL_FUNCTION(GETWINDOWSLANGUAGE) { return num(static_cast<int64_t>(GetThreadLocale() & 0xFF)); }

// The start procedure. It is not a function scripts can call: scripts name their own first
// function Main as often as not.
Value startProcedure() {
  Value app = application();
  call(app, "_CTITLE", {str("Tarvel")});
  Value form = make("TFORM1", {app});
  g_mainForm = form;
  call(form, "SHOW");
  // A file named on the command line opens in the editor.
  const std::vector<std::string>& argv = argumentVector();
  if (argv.size() > 1 && !argv[1].empty()) call(form, "OPENFILE", {str(argv[1])});
  // An error that a script's event handler raised after the script ended reaches this loop once
  // the user has seen it and chosen to stop: it ends what the handler was doing, not the editor,
  // which may hold text the user has not saved. The editor goes on while its window is there.
  for (;;) {
    try {
      call(app, "RUN");
      break;
    } catch (BreakException&) {
      if (!IsWindow(hwndOf(form))) break;
    }
  }
  g_mainForm = Value();
  return Value();
}

}  // namespace tarvel::runner

int main() {
  using namespace tarvel;
  fw::startFramework();
  setErrorPresenter(&runner::presentError);
  try {
    runner::startProcedure();
  } catch (QuitException&) {
  }
  runner::g_mainForm = Value();
  return fw::finishFramework();
}
